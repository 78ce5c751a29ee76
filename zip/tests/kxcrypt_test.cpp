// Entry encryption: the traditional PKWARE scheme, the WinZip AES transform, and
// extraction of encrypted entries made by other tools (Info-ZIP zip, 7-Zip, libzip, Go).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "zip/karpex.h"
#include "zip/kxcrypt.h"
#include "ziptestutil.h"

using namespace ziptest;

namespace {

std::vector<Byte> Bytes(const std::string& s) { return std::vector<Byte>(s.begin(), s.end()); }

// An entry written through the AES transform the way the archive writer drives it:
// start block, data in chunks, end block.
struct TAesWritten {
  std::string data;  // start block + ciphertext + end block
  std::size_t startSize = 0;
  std::size_t endSize = 0;
};

TAesWritten WriteAes(int bits, std::uint16_t version, const std::string& password, const std::string& plain,
                     std::size_t chunk) {
  TAESCryptoTransform t(bits, version, 8);
  TDirItem item;
  t.Initialize(TCryptoTransformMode::Encryption, item);
  t.GenerateKey(password);
  TAesWritten w;
  const std::vector<Byte> start = t.GetFileStorageStartBlock();
  w.startSize = start.size();
  w.data.assign(start.begin(), start.end());
  std::vector<Byte> buf(plain.begin(), plain.end());
  for (std::size_t off = 0; off < buf.size(); off += chunk) {
    const auto n = static_cast<std::int32_t>(std::min(chunk, buf.size() - off));
    EXPECT_EQ(n, t.EncryptBuffer(buf.data(), static_cast<std::int32_t>(off), n, buf.data(), static_cast<std::int32_t>(off)));
  }
  w.data.append(buf.begin(), buf.end());
  const std::vector<Byte> end = t.GetFileStorageEndBlock();
  w.endSize = end.size();
  w.data.append(end.begin(), end.end());
  return w;
}

// Reads such an entry back; False when the password check fails. Sets corrupted from
// the transform's verdict.
bool ReadAes(int bits, std::uint16_t version, const std::string& password, const TAesWritten& w, std::size_t chunk,
             std::string& plain, bool& corrupted, std::uint32_t crc = 0) {
  TAESCryptoTransform t(bits, version, 8);
  TDirItem item;
  item.CentralDir.crc32 = crc;
  t.Initialize(TCryptoTransformMode::Decryption, item);
  t.GenerateKey(password);
  TMemoryStream s;
  LoadStream(s, w.data);
  t.LoadFileStorageStartBlock(s, 0);
  if (!t.CheckPassword(password, item)) return false;
  const std::size_t size = w.data.size() - w.startSize - w.endSize;
  std::vector<Byte> buf(size);
  s.ReadBuffer(buf.data(), static_cast<std::int64_t>(size));
  for (std::size_t off = 0; off < size; off += chunk) {
    const auto n = static_cast<std::int32_t>(std::min(chunk, size - off));
    t.DecryptBuffer(buf.data(), static_cast<std::int32_t>(off), n, buf.data(), static_cast<std::int32_t>(off));
  }
  plain.assign(buf.begin(), buf.end());
  t.LoadFileStorageEndBlock(s, 0);
  corrupted = t.IsDirItemCorrupted(item, static_cast<std::uint32_t>(Crc(plain)));
  return true;
}

// Text with some binary mixed in.
std::string Sample(std::size_t n) {
  std::string s = SampleText(n, 11);
  std::uint32_t x = 7;
  for (std::size_t i = 0; i < s.size(); i += 97) {
    x = x * 1664525u + 1013904223u;
    s[i] = static_cast<char>(x >> 24);
  }
  return s;
}

// An archive opened from bytes, with a password and a recording password handler.
struct TOpened {
  TMemoryStream archive;
  TKarpex zip;
  std::vector<UString> asked;
  RawBytes answer;       // given on the next request; empty: skip
  explicit TOpened(const std::string& bytes, const RawBytes& password) {
    LoadStream(archive, bytes);
    zip.OpenArchive(archive, false);
    zip.SetPasswordProperty(password);
    zip.OnPassword = [this](TObject*, const UString& name, RawBytes& newPassword, bool& skip) {
      asked.push_back(name);
      if (answer.empty()) {
        skip = true;
      } else {
        newPassword = answer;
        answer.clear();
      }
    };
  }
  std::string Extract(const UString& name) {
    TMemoryStream out;
    zip.ExtractToStream(name, out);
    return Content(out);
  }
  // The native code of the exception of an extraction, 0 without one.
  int Failure(const UString& name) {
    try {
      Extract(name);
    } catch (const EKXException& e) {
      return e.NativeError;
    }
    return 0;
  }
};

bool HaveTool(const char* tool) { return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0; }

// Offset of the first entry's data (behind its local header) in archive bytes.
std::size_t FirstDataOffset(const std::string& zip) {
  const auto n = static_cast<std::size_t>(static_cast<Byte>(zip[26]) | static_cast<Byte>(zip[27]) << 8);
  const auto m = static_cast<std::size_t>(static_cast<Byte>(zip[28]) | static_cast<Byte>(zip[29]) << 8);
  return 30 + n + m;
}

std::size_t FirstCompSize(const std::string& zip) {
  std::size_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<Byte>(zip[18 + i]);
  return v;
}

}  // namespace

// ---- Traditional scheme -----------------------------------------------------------------------------

TEST(KxCrypt, TraditionalKeys) {
  TTradCryptKeys keys;
  TradCryptInitKeys("", keys);
  EXPECT_EQ(0x12345678u, keys.Key0);
  EXPECT_EQ(0x23456789u, keys.Key1);
  EXPECT_EQ(0x34567890u, keys.Key2);
  // Each password byte goes through the update: "ab" equals 'a' then 'b'.
  TTradCryptKeys one, two;
  TradCryptInitKeys("ab", one);
  TradCryptInitKeys("", two);
  TradCryptUpdateKeys('a', two);
  TradCryptUpdateKeys('b', two);
  EXPECT_EQ(one.Key0, two.Key0);
  EXPECT_EQ(one.Key1, two.Key1);
  EXPECT_EQ(one.Key2, two.Key2);
  EXPECT_NE(0x12345678u, one.Key0);
}

TEST(KxCrypt, TraditionalRoundTrip) {
  const std::string plain = Sample(5000);
  const std::uint32_t crc = 0xA1B2C3D4u;
  Byte header[12];
  TTradCryptKeys enc;
  TradCryptEncodeHeader("secret", crc, enc, header);
  std::vector<Byte> once = Bytes(plain);
  TTradCryptKeys encCopy = enc;
  TradCryptEncodeRange(once.size(), 0, once.data(), enc);
  // Two calls give the bytes of one.
  std::vector<Byte> twice = Bytes(plain);
  TradCryptEncodeRange(1234, 0, twice.data(), encCopy);
  TradCryptEncodeRange(twice.size() - 1234, 1234, twice.data(), encCopy);
  EXPECT_EQ(once, twice);
  EXPECT_NE(Bytes(plain), once);

  Byte readHeader[12];
  std::memcpy(readHeader, header, 12);
  TTradCryptKeys dec;
  TradCryptDecodeHeader("secret", dec, readHeader);
  EXPECT_EQ(0xB2, readHeader[10]);
  EXPECT_EQ(0xA1, readHeader[11]);
  TradCryptDecodeBuffer(once.data(), once.size(), dec);
  EXPECT_EQ(Bytes(plain), once);

  // The ten random header bytes differ from entry to entry.
  Byte other[12];
  TTradCryptKeys k;
  TradCryptEncodeHeader("secret", crc, k, other);
  EXPECT_NE(0, std::memcmp(header, other, 10));
}

TEST(KxCrypt, TraditionalDecryptorCheckByte) {
  // Byte 11 of the header carries the CRC's high byte, or with a data descriptor (flag
  // bit 3) the high byte of the modification time.
  TDirItem item;
  item.CentralDir.crc32 = 0x11223344u;
  item.CentralDir.lastModTime = 0xAB12;
  for (bool descriptor : {false, true}) {
    item.CentralDir.genPurposeFlag = descriptor ? 9 : 1;
    Byte header[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0, static_cast<Byte>(descriptor ? 0xAB : 0x11)};
    std::string payload = "payload";
    TTradCryptKeys keys;
    TradCryptInitKeys("pw", keys);
    TradCryptEncodeRange(12, 0, header, keys);
    TradCryptEncodeRange(payload.size(), 0, reinterpret_cast<Byte*>(payload.data()), keys);
    const std::string bytes = std::string(reinterpret_cast<const char*>(header), 12) + payload;

    auto d = KXCreateCryptDecryptor(item);
    EXPECT_EQ(12, d->StartBlockSize());
    EXPECT_EQ(0, d->EndBlockSize());
    TMemoryStream s;
    LoadStream(s, bytes);
    EXPECT_FALSE(d->CheckPassword(s, "wrong"));
    s.SetPosition(0);
    ASSERT_TRUE(d->CheckPassword(s, "pw")) << descriptor;
    std::string data = bytes.substr(12);
    d->DecryptBuffer(reinterpret_cast<Byte*>(data.data()), 3);
    d->DecryptBuffer(reinterpret_cast<Byte*>(data.data()) + 3, data.size() - 3);
    EXPECT_EQ("payload", data);
  }
  // AES strengths choose the AES decryptor (salt and verifier, 10-byte code).
  item.KXEncryptionAlgorithm = caAES_192;
  auto aes = KXCreateCryptDecryptor(item);
  EXPECT_EQ(14, aes->StartBlockSize());
  EXPECT_EQ(10, aes->EndBlockSize());
  // ... unless the entry is of the component's other format.
  item.CentralDir.extractVersion = KXOtherFormatVersion;
  EXPECT_EQ(12, KXCreateCryptDecryptor(item)->StartBlockSize());
}

// ---- AES transform ---------------------------------------------------------------------------------

TEST(KxCrypt, AesRoundTripAllStrengths) {
  const std::string plain = Sample(70000);
  for (int bits : {128, 192, 256}) {
    const TAesWritten w = WriteAes(bits, 2, "secret", plain, 65536);
    EXPECT_EQ(static_cast<std::size_t>(bits / 16 + 2), w.startSize) << bits;
    EXPECT_EQ(10u, w.endSize);
    EXPECT_EQ(plain.size() + w.startSize + 10, w.data.size());
    // Any chunking of the reader gives the same plain text and an intact code.
    for (std::size_t chunk : {1u, 15u, 16u, 4097u, 1000000u}) {
      if (chunk == 1 && bits != 128) continue;  // byte by byte once is enough
      std::string back;
      bool corrupted = true;
      ASSERT_TRUE(ReadAes(bits, 2, "secret", w, chunk, back, corrupted)) << bits;
      EXPECT_EQ(plain, back) << bits << " chunk " << chunk;
      EXPECT_FALSE(corrupted) << bits << " chunk " << chunk;
    }
  }
}

TEST(KxCrypt, AesDetectsDamageAndWrongPasswords) {
  const std::string plain = Sample(3000);
  const TAesWritten w = WriteAes(256, 2, "secret", plain, 1000);
  std::string back;
  bool corrupted = false;

  // A changed byte in the data, or in the stored code.
  for (std::size_t at : {w.startSize + 100, w.data.size() - 3}) {
    TAesWritten bad = w;
    bad.data[at] = static_cast<char>(bad.data[at] ^ 0x01);
    ASSERT_TRUE(ReadAes(256, 2, "secret", bad, 700, back, corrupted));
    EXPECT_TRUE(corrupted) << at;
  }
  // Wrong passwords fail the verifier (each with chance 1/65536 of slipping through).
  int accepted = 0;
  for (const char* pw : {"Secret", "secret ", "", "wrong", "geheim"}) {
    if (ReadAes(256, 2, pw, w, 700, back, corrupted)) ++accepted;
  }
  EXPECT_EQ(0, accepted);
}

TEST(KxCrypt, AesSaltsAreFreshAndKeysFollowThem) {
  const TAesWritten a = WriteAes(128, 2, "secret", "same data", 100);
  const TAesWritten b = WriteAes(128, 2, "secret", "same data", 100);
  EXPECT_NE(a.data.substr(0, 8), b.data.substr(0, 8));
  EXPECT_NE(a.data.substr(10), b.data.substr(10));

  // Reading keeps the salt it loaded when GenerateKey runs again with another password.
  TAESCryptoTransform t(128, 2, 0);
  TDirItem item;
  t.Initialize(TCryptoTransformMode::Decryption, item);
  t.GenerateKey("first");
  TMemoryStream s;
  LoadStream(s, a.data);
  t.LoadFileStorageStartBlock(s, 0);
  const std::vector<Byte> salt = t.GetSaltValue();
  EXPECT_EQ(std::vector<Byte>(a.data.begin(), a.data.begin() + 8), salt);
  EXPECT_FALSE(t.CheckPassword("first", item));
  t.GenerateKey("secret");
  EXPECT_EQ(salt, t.GetSaltValue());
  EXPECT_TRUE(t.CheckPassword("secret", item));
  EXPECT_EQ("secret", t.GetPassword());
  EXPECT_EQ(16u, t.GetKey().size());
  t.Reset();
  EXPECT_EQ("", t.GetPassword());
  EXPECT_TRUE(t.GetSaltValue().empty());
}

TEST(KxCrypt, AesExtraFieldAndVendorVersionOne) {
  const TKXExtraFieldDataBlock e = TAESCryptoTransform(192, 2, 8).GetExtraFieldData();
  EXPECT_EQ(0x9901, e.headerID);
  EXPECT_EQ(7, e.dataSize);
  EXPECT_EQ((std::vector<Byte>{0x02, 0x00, 0x41, 0x45, 0x02, 0x08, 0x00}), e.pData);
  EXPECT_EQ((std::vector<Byte>{0x01, 0x00, 0x41, 0x45, 0x01, 0x00, 0x00}), TAESCryptoTransform(128, 1, 0).GetExtraFieldData().pData);
  EXPECT_EQ(3, TAESCryptoTransform(256, 2, 0).GetExtraFieldData().pData[4]);

  // Vendor version 1: no end block; the CRC decides.
  const std::string plain = "vendor version one";
  const TAesWritten w = WriteAes(256, 1, "pw", plain, 7);
  EXPECT_EQ(0u, w.endSize);
  std::string back;
  bool corrupted = true;
  ASSERT_TRUE(ReadAes(256, 1, "pw", w, 5, back, corrupted, static_cast<std::uint32_t>(Crc(plain))));
  EXPECT_EQ(plain, back);
  EXPECT_FALSE(corrupted);
  ASSERT_TRUE(ReadAes(256, 1, "pw", w, 5, back, corrupted, static_cast<std::uint32_t>(Crc(plain)) ^ 1u));
  EXPECT_TRUE(corrupted);
}

// ---- Extraction ------------------------------------------------------------------------------------

// An AE-1 entry stores the CRC-32 of its content, which is checked after decryption besides
// the authentication code; an AE-2 entry is judged by the code alone (its writers may store
// CRC 0). Both carry the code behind the data.
TEST(KxCrypt, AesEntriesAreCheckedByTheirVendorVersion) {
  const std::string plain = Sample(5000);
  const TAesWritten w = WriteAes(256, 2, "pw", plain, 4096);
  std::string damagedCode = w.data;
  damagedCode.back() = static_cast<char>(damagedCode.back() ^ 1);
  const std::int64_t right = Crc(plain);
  const std::int64_t wrong = right ^ 0x10000;
  struct Case {
    std::uint16_t version;
    std::int64_t crc;
    bool codeDamaged;
    int failure;  // native code, 0: extracts
  };
  const Case cases[] = {
      {1, right, false, 0}, {1, wrong, false, 8}, {1, right, true, 8},
      {2, 0, false, 0},     {2, right, true, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "AE-" << c.version << " crc " << c.crc << " damaged code " << c.codeDamaged);
    Entry e{"a.bin", plain, 99};
    e.flags = 1;
    e.crc = c.crc;
    e.payload = c.codeDamaged ? damagedCode : w.data;
    Put16(e.centralExtra, 0x9901);
    Put16(e.centralExtra, 7);
    Put16(e.centralExtra, c.version);
    e.centralExtra += "AE\x03";  // 256 bits
    Put16(e.centralExtra, 0);    // stored
    Archive a;
    a.entries = {e};
    TOpened z(a.Build(), "pw");
    EXPECT_EQ(c.failure, z.Failure(u"a.bin"));
    if (c.failure == 0) {
      EXPECT_TRUE(z.Extract(u"a.bin") == plain);
    }
  }
}

TEST(KxCrypt, ExtractsSharedArchives) {
  const std::filesystem::path root = std::filesystem::path(QVT_TESTDATA) / "zip";
  if (!std::filesystem::exists(root / "libzip")) GTEST_SKIP() << "no test data";
  struct Case {
    const char* file;
    const char* password;
    const char16_t* entry;
    std::size_t size;
    std::uint32_t crc;
  };
  const Case cases[] = {
      {"libzip/encrypt.zip", "foo", u"encrypted", 4, 0x7E3265A8u},
      {"libzip/encrypt-1234.zip", "1234", u"sample.txt", 282, 0x1C63B05Bu},  // data descriptor: time check
      {"libzip/encrypt-pkware-noentropy.zip", "no-entropy", u"encrypted", 10, 0xFB8C5E55u},
      {"libzip/empty-pkware.zip", "1", nullptr, 0, 0},
      {"libzip/encrypt-aes128.zip", "foofoofoo", u"encrypted", 10, 0xFB8C5E55u},
      {"libzip/encrypt-aes192.zip", "foofoofoo", u"encrypted", 10, 0xFB8C5E55u},
      {"libzip/encrypt-aes256.zip", "foofoofoo", u"encrypted", 10, 0xFB8C5E55u},
      {"libzip/encrypt-aes128-noentropy.zip", "no-entropy", u"encrypted", 10, 0xFB8C5E55u},
      {"libzip/encrypt-aes256-noentropy.zip", "no-entropy", u"encrypted", 10, 0xFB8C5E55u},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    TOpened a(ReadFile(root / c.file), c.password);
    UString entry = c.entry != nullptr ? UString(c.entry) : UString();
    if (entry.empty()) {
      TKXArchiveItem f;
      ASSERT_TRUE(a.zip.FindFirst(u"*.*", f, 10431));
      entry = f.StoredPath + f.FileName;
    }
    const std::string data = a.Extract(entry);
    EXPECT_EQ(c.size, data.size());
    if (c.size > 0) {
      EXPECT_EQ(c.crc, static_cast<std::uint32_t>(Crc(data)));
    }
    EXPECT_TRUE(a.asked.empty());
  }

  TOpened hello(ReadFile(root / "go/hello-aes.zip"), "golang");
  EXPECT_EQ("Hello World\r\n", hello.Extract(u"hello.txt"));
  TOpened world(ReadFile(root / "go/world-aes.zip"), "golang");
  EXPECT_EQ("helloworld", world.Extract(u"hello.txt") + world.Extract(u"world.txt"));
  TOpened macbeth(ReadFile(root / "go/macbeth-act1.zip"), "golang");
  const std::string act = macbeth.Extract(u"macbeth-act1.txt");
  EXPECT_EQ(23124u, act.size());
  EXPECT_NE(std::string::npos, act.rfind("Exeunt"));

  // An entry whose authentication code is wrong is damaged data.
  TOpened hmac(ReadFile(root / "libzip/hmac-error.zip"), "1234");
  EXPECT_EQ(8, hmac.Failure(u"test.txt"));
  // A wrong password goes to OnPassword (which skips here): nothing is written.
  TOpened wrong(ReadFile(root / "libzip/encrypt-aes128.zip"), "notfoonotfoo");
  EXPECT_EQ("", wrong.Extract(u"encrypted"));
  ASSERT_EQ(1u, wrong.asked.size());
  EXPECT_EQ(u"encrypted", wrong.asked[0]);
}

// Archives made by zip and 7z now: stored and deflated, traditional and AES of each strength.
TEST(KxCrypt, ExtractsWhatZipAnd7zWrite) {
  if (!HaveTool("zip") || !HaveTool("7z")) GTEST_SKIP() << "zip or 7z missing";
  TempDir dir;
  const std::string plain = Sample(300000);
  WriteFile(dir.path() / "data.bin", plain);
  struct Case {
    const char* name;
    const char* command;
  };
  const Case cases[] = {
      {"zip-stored.zip", "zip -q -0 -P secret zip-stored.zip data.bin"},
      {"zip-deflated.zip", "zip -q -6 -P secret zip-deflated.zip data.bin"},
      {"aes128-stored.zip", "7z a -bd -bso0 -tzip -psecret -mem=AES128 -mx=0 aes128-stored.zip data.bin"},
      {"aes128-deflated.zip", "7z a -bd -bso0 -tzip -psecret -mem=AES128 -mx=5 aes128-deflated.zip data.bin"},
      {"aes192-stored.zip", "7z a -bd -bso0 -tzip -psecret -mem=AES192 -mx=0 aes192-stored.zip data.bin"},
      {"aes192-deflated.zip", "7z a -bd -bso0 -tzip -psecret -mem=AES192 -mx=5 aes192-deflated.zip data.bin"},
      {"aes256-stored.zip", "7z a -bd -bso0 -tzip -psecret -mem=AES256 -mx=0 aes256-stored.zip data.bin"},
      {"aes256-deflated.zip", "7z a -bd -bso0 -tzip -psecret -mem=AES256 -mx=5 aes256-deflated.zip data.bin"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string cmd = "cd '" + dir.path().string() + "' && " + c.command + " >/dev/null 2>&1";
    ASSERT_EQ(0, std::system(cmd.c_str()));
    const std::string bytes = ReadFile(dir.path() / c.name);

    TOpened good(bytes, "secret");
    EXPECT_TRUE(good.Extract(u"data.bin") == plain);
    EXPECT_TRUE(good.asked.empty());

    // A wrong password reaches OnPassword; the right answer there opens the entry. The archivers
    // draw their encryption headers at random, and the traditional header's one check byte lets
    // one wrong password in 256 through: the first wrong password that the check stops counts.
    bool retried = false;
    for (const char* wrong : {"Secret", "secreT", "SECRET", "geheim"}) {
      TOpened retry(bytes, wrong);
      retry.answer = "secret";
      std::string got;
      try {
        got = retry.Extract(u"data.bin");
      } catch (const EKXException&) {
        continue;  // let through by the check byte, then refused by the CRC
      }
      if (retry.asked.empty()) continue;
      EXPECT_TRUE(got == plain);
      EXPECT_EQ(1u, retry.asked.size());
      retried = true;
      break;
    }
    EXPECT_TRUE(retried);

    // A flipped byte of the ciphertext is damaged data.
    std::string flipped = bytes;
    const std::size_t at = FirstDataOffset(bytes) + FirstCompSize(bytes) / 2;
    flipped[at] = static_cast<char>(flipped[at] ^ 0x40);
    TOpened damaged(flipped, "secret");
    EXPECT_EQ(8, damaged.Failure(u"data.bin"));
  }
}
