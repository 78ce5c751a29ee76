// Helpers of the zip tests that need the component itself: the native error an operation
// raises, and entries encrypted with the traditional scheme.
#pragma once

#include <functional>
#include <string>

#include "zip/kxcrypt.h"
#include "zip/kxexcept.h"
#include "zip/tests/ziptestutil.h"

namespace ziptest {

// The native error of the EKXException that f raises, -1 when it raises none.
inline int NativeOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const EKXException& e) {
    return e.NativeError;
  }
  return -1;
}

// A stored entry encrypted with the traditional scheme and this password.
inline Entry TradEncrypted(const std::string& name, const std::string& data, const RawBytes& password) {
  Entry e{name, data, 0};
  e.flags = 1;
  Byte header[KXTradCryptHeaderSize];
  TTradCryptKeys keys;
  TradCryptEncodeHeader(password, Crc(data), keys, header);
  std::string body = data;
  TradCryptEncodeRange(body.size(), 0, reinterpret_cast<Byte*>(body.data()), keys);
  e.payload = std::string(reinterpret_cast<const char*>(header), sizeof header) + body;
  return e;
}

}  // namespace ziptest
