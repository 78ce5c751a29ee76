// Reads arbitrary bytes as a UDL file: the connection string is one line of the file, and its
// provider maps to an ODBC connection string or is refused with an EADOError.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "platform/ado/ado.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = "/tmp/qvt-udl-fuzz-" + std::to_string(getpid()) + ".udl";
  {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  const UString name = Utf8ToUString(path);

  UString text;
  if (!ADOReadTextFile(name, text)) __builtin_trap();  // the file is there and readable
  const UString connection = ADOReadUDLFile(name);
  if (connection.find_first_of(u"\r\n") != UString::npos) __builtin_trap();
  if (!connection.empty() && text.find(connection) == UString::npos) __builtin_trap();

  UString value;
  for (const char16_t* key : {u"Provider", u"Data Source", u"Initial Catalog", u"Password", u"File Name"})
    (void)ADOConnectionStringValue(connection, key, value);
  // A "File Name" would lead to another file; keep the run to the one written here.
  if (ADOConnectionStringValue(connection, u"File Name", value)) return 0;
  try {
    (void)ADOConnectionStringToODBC(connection);
  } catch (const EADOError&) {
  }
  return 0;
}
