// pack-scrambled: writes a zip archive whose entries are scrambled byte by byte with
// CryptByte, as help files and rule packages are stored.
//
//   pack-scrambled OUTPUT [--comment TEXT] [--base DIR] FILE...
//
// Each file becomes a deflated entry: named by its path relative to DIR with --base (files
// then name paths below DIR), else by its own name without folder part. TEXT becomes the
// archive comment (the start page of a help file). An existing OUTPUT is replaced.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "base/qvtstreams.h"
#include "platform/streams.h"
#include "zip/karpex.h"

namespace {

bool ReadFile(const std::string& path, std::string& bytes) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  bytes.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  return !f.bad();
}

int Usage() {
  std::fprintf(stderr, "usage: pack-scrambled OUTPUT [--comment TEXT] [--base DIR] FILE...\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  const std::string output = argv[1];
  std::string comment;
  std::string base;
  std::vector<std::string> files;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--comment") {
      if (++i >= argc) return Usage();
      comment = argv[i];
    } else if (arg == "--base") {
      if (++i >= argc) return Usage();
      base = argv[i];
    } else {
      files.push_back(arg);
    }
  }
  if (files.empty()) return Usage();

  const std::string temp = output + ".tmp";
  std::error_code ec;
  std::filesystem::remove(temp, ec);
  try {
    TKarpex zip;
    zip.SetFileName(Utf8ToUString(temp));
    zip.SetCompressionMode(9);
    zip.OpenArchive(fmCreate);
    zip.BeginUpdate();
    for (const std::string& name : files) {
      const std::filesystem::path file = base.empty() ? std::filesystem::path(name) : std::filesystem::path(base) / name;
      const std::string entry = base.empty() ? file.filename().generic_string() : std::filesystem::path(name).generic_string();
      std::string bytes;
      if (!ReadFile(file.string(), bytes)) {
        std::fprintf(stderr, "pack-scrambled: cannot read %s\n", file.string().c_str());
        return 1;
      }
      for (char& c : bytes) c = static_cast<char>(CryptByte(static_cast<Byte>(c)));
      auto stream = std::make_unique<TMemoryStream>();
      stream->WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
      stream->SetPosition(0);
      zip.AddFromStream(Utf8ToUString(entry), *stream.release(), true);
    }
    zip.EndUpdate();
    if (!comment.empty()) zip.SetComment(comment);
    zip.CloseArchive();
  } catch (const Exception& e) {
    std::fprintf(stderr, "pack-scrambled: %s: %s\n", output.c_str(), UStringToUtf8(e.Message()).c_str());
    std::filesystem::remove(temp, ec);
    return 1;
  }
  std::filesystem::rename(temp, output, ec);
  if (ec) {
    std::fprintf(stderr, "pack-scrambled: cannot write %s\n", output.c_str());
    return 1;
  }
  return 0;
}
