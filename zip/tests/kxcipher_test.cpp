// Rijndael against FIPS-197, the chaining modes (counter mode as the archive uses it),
// key handling, the framework hashes, coding through TProtection chains, the string
// formats and the cipher registry.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/rtl.h"
#include "zip/kxcipher.h"
#include "ziptestutil.h"

namespace {

// Checks the Rijndael cipher and the hash classes through known answers and round trips. FromHex,
// Hex and Seq build and print byte vectors, and Keyed initialises a cipher from a copy of a key
// and sets a mode. Several tests switch the global RijndaelUseHardware between the processor's AES
// instructions and the table code and set it back to true at their end; StrictKeySize is switched
// on and back off the same way. The rest cover counter-mode layout, key padding and cutting, chain
// restart, protection chains over buffers, streams, strings and files, the string formats and the
// cipher registry.
std::vector<Byte> FromHex(const std::string& h) {
  // Digits map through c - '0'; letters are lowered by OR 0x20 before subtracting 'a', so 'F' and
  // 'f' both give 15.
  const auto nibble = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
  std::vector<Byte> v;
  // Pairs are read while two characters remain, so a trailing odd character is dropped, e.g. "3f1"
  // gives the single byte 0x3f.
  for (std::size_t i = 0; i + 1 < h.size(); i += 2) v.push_back(static_cast<Byte>(nibble(h[i]) << 4 | nibble(h[i + 1])));
  return v;
}

std::string Hex(const Byte* p, std::size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (std::size_t i = 0; i < n; ++i) {
    s.push_back(digits[p[i] >> 4]);
    s.push_back(digits[p[i] & 15]);
  }
  return s;
}
std::string Hex(const std::vector<Byte>& v) { return Hex(v.data(), v.size()); }

// Bytes count up from start and wrap modulo 256, e.g. Seq(3, 254) is FE FF 00.
std::vector<Byte> Seq(std::size_t n, int start = 0) {
  std::vector<Byte> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<Byte>(start + static_cast<int>(i));
  return v;
}

// A keyed Rijndael (the key bytes are consumed by InitKey, as the archive does).
std::unique_ptr<TCipher_Rijndael> Keyed(std::vector<Byte> key, TCipherMode mode = cmCTS, const Byte* iv = nullptr) {
  // key is a by-value copy, so InitKey never alters the caller's vector.
  auto c = std::make_unique<TCipher_Rijndael>();
  c->InitKey(key, static_cast<std::uint16_t>(key.size()), iv);
  c->SetMode(mode);
  return c;
}

std::string Message(const std::function<void()>& f) {
  try {
    f();
  } catch (const Exception& e) {
    return UStringToUtf8(e.Message());
  }
  return "<none>";
}

}  // namespace

TEST(KxCipher, Fips197Blocks) {
  struct Case {
    std::string key, plain, cipher;
    int rounds;
  };
  const Case cases[] = {
      {"2b7e151628aed2a6abf7158809cf4f3c", "3243f6a8885a308d313198a2e0370734", "3925841d02dc09fbdc118597196a0b32", 10},
      {"000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff", "69c4e0d86a7b0430d8cdb78070b4c55a", 10},
      {"000102030405060708090a0b0c0d0e0f1011121314151617", "00112233445566778899aabbccddeeff",
       "dda97ca4864cdfe06eaf70a0ec0d7191", 12},
      {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", "00112233445566778899aabbccddeeff",
       "8ea2b7ca516745bfeafc49904b496089", 14},
  };
  // With the processor's AES instructions (where it has them) and with the tables.
  for (bool hardware : {true, false}) {
    // Every pass runs all four vectors; the switch is set back to true after the loop.
    RijndaelUseHardware = hardware;
    for (const auto& c : cases) {
      auto aes = Keyed(FromHex(c.key));
      // 10, 12 and 14 rounds go with 16-, 24- and 32-byte keys.
      EXPECT_EQ(c.rounds, aes->Rounds());
      std::vector<Byte> block = FromHex(c.plain);
      aes->EncodeBlock(block.data());
      EXPECT_EQ(c.cipher, Hex(block)) << c.key << " hardware " << hardware;
      aes->DecodeBlock(block.data());
      EXPECT_EQ(c.plain, Hex(block)) << c.key << " hardware " << hardware;
    }
  }
  RijndaelUseHardware = true;
}

TEST(KxCipher, CounterModeInPiecesEqualsOneCall) {
  // Pieces below a block take the key stream block by block; large ones in batches.
  const std::vector<Byte> key = Seq(32, 77);
  const std::vector<Byte> data = Seq(5000, 3);
  for (bool hardware : {true, false}) {
    RijndaelUseHardware = hardware;
    std::vector<Byte> whole = data;
    Keyed(key, cmCTR)->EncodeBuffer(whole.data(), whole.data(), whole.size());
    // Pieces straddle block boundaries, e.g. 17 leaves one byte of a key-stream block for the next
    // call; min shortens the last piece, as 5000 = 714 × 7 + 2.
    for (std::size_t piece : {1u, 7u, 16u, 17u, 129u, 1000u}) {
      std::vector<Byte> buf = data;
      auto aes = Keyed(key, cmCTR);
      for (std::size_t off = 0; off < buf.size(); off += piece)
        aes->EncodeBuffer(buf.data() + off, buf.data() + off, std::min(piece, buf.size() - off));
      EXPECT_EQ(whole, buf) << "piece " << piece << " hardware " << hardware;
      // A fresh cipher restarts the counter, so decoding the whole buffer in one call restores
      // data.
      auto back = Keyed(key, cmCTR);
      back->DecodeBuffer(buf.data(), buf.data(), buf.size());
      EXPECT_EQ(data, buf);
    }
  }
  RijndaelUseHardware = true;
}

TEST(KxCipher, HardwareAndTablesAgree) {
  if (!RijndaelHardwareAvailable()) GTEST_SKIP() << "no AES instructions";
  // 5 and 20 bytes exercise the padding of short keys.
  for (std::size_t keyLength : {5u, 16u, 20u, 24u, 32u}) {
    const std::vector<Byte> key = Seq(keyLength, static_cast<int>(keyLength) * 13);
    const std::vector<Byte> data = Seq(4000, static_cast<int>(keyLength));
    std::vector<Byte> out[2];
    for (bool hardware : {true, false}) {
      RijndaelUseHardware = hardware;
      std::vector<Byte> buf = data;
      Keyed(key, cmCTR)->EncodeBuffer(buf.data(), buf.data(), buf.size());
      Keyed(key, cmCBC)->EncodeBuffer(buf.data(), buf.data(), buf.size());
      Keyed(key, cmCBC)->DecodeBuffer(buf.data(), buf.data(), buf.size());
      auto ecb = Keyed(key, cmECB);
      // 4000 is 250 whole blocks, so ECB decoding of the chained result is accepted.
      ecb->DecodeBuffer(buf.data(), buf.data(), buf.size());
      // Index 1 holds the hardware result, 0 the table result.
      out[hardware ? 1 : 0] = buf;
    }
    EXPECT_EQ(out[0], out[1]) << keyLength;
  }
  RijndaelUseHardware = true;
}

TEST(KxCipher, KeyLengthsArePaddedOrCut) {
  // 20 bytes: 12 rounds over the key padded with four zero bytes.
  std::vector<Byte> k20 = Seq(20, 1);
  std::vector<Byte> k24 = k20;
  // resize pads with zero bytes, matching the cipher's own padding to 24.
  k24.resize(24, 0);
  auto a = Keyed(k20);
  auto b = Keyed(k24);
  EXPECT_EQ(12, a->Rounds());
  std::vector<Byte> x = Seq(16), y = Seq(16);
  a->EncodeBlock(x.data());
  b->EncodeBlock(y.data());
  EXPECT_EQ(x, y);

  // 40 bytes: cut to 32.
  std::vector<Byte> k40 = Seq(40, 7);
  std::vector<Byte> k32(k40.begin(), k40.begin() + 32);
  // This constructor gets the vector's address and writes the encoded key back into it.
  auto c = std::make_unique<TCipher_Rijndael>(&k40, 40);
  auto d = std::make_unique<TCipher_Rijndael>(&k32, 32);
  EXPECT_EQ(14, c->Rounds());
  x = Seq(16);
  y = Seq(16);
  c->EncodeBlock(x.data());
  d->EncodeBlock(y.data());
  EXPECT_EQ(x, y);

  // InitKey hands back a new buffer of the same length, holding the encoded key.
  EXPECT_EQ(40u, k40.size());
  EXPECT_NE(Seq(40, 7), k40);

  // The strict switch refuses a long key with code 2 (InitKey itself never passes more
  // than 32 bytes on).
  StrictKeySize = true;
  const std::vector<Byte> longKey = Seq(33);
  try {
    TCipher_Rijndael strict;
    strict.Init(longKey.data(), 33, nullptr);
    ADD_FAILURE() << "no exception";
  } catch (const ECipherException& e) {
    EXPECT_EQ(2, e.ErrorCode);
    EXPECT_EQ("Length from Encryptionkey is invalid.\r\nKeysize for TCipher_Rijndael must be to 0-32 bytes",
              UStringToUtf8(e.Message()));
  }
  // Reached even when no exception came, since ADD_FAILURE does not leave the test.
  StrictKeySize = false;
}

TEST(KxCipher, UninitializedCipherRefusesToCode) {
  TCipher_Rijndael aes;
  EXPECT_FALSE(aes.Initialized());
  std::vector<Byte> buf(16);
  try {
    aes.EncodeBuffer(buf.data(), buf.data(), buf.size());
    ADD_FAILURE() << "no exception";
  } catch (const ECipherException& e) {
    EXPECT_EQ(3, e.ErrorCode);
    EXPECT_EQ("TCipher_Rijndael is not initialized call Init() or InitKey() before.", UStringToUtf8(e.Message()));
  }
  // Decoding and CodeBuffer are refused the same way.
  EXPECT_THROW(aes.DecodeBuffer(buf.data(), buf.data(), buf.size()), ECipherException);
  EXPECT_THROW(aes.CodeBuffer(buf.data(), 16, paEncode), ECipherException);
}

TEST(KxCipher, VectorWithoutIVIsTheEncryptedFFBlock) {
  std::vector<Byte> key = Seq(16);
  auto aes = Keyed(key);
  std::vector<Byte> ff(16, 0xFF);
  aes->EncodeBlock(ff.data());
  // Without an IV the vector is FF…FF encrypted under the key, and the feedback starts equal to
  // it.
  EXPECT_EQ(ff, aes->Vector());
  EXPECT_EQ(ff, aes->Feedback());
}

TEST(KxCipher, CounterMode) {
  const std::vector<Byte> key = Seq(32, 0x40);
  auto ctr = Keyed(key, cmCTR);
  auto ref = Keyed(key, cmECB);

  // The first key-stream block is E(01 00 .. 00), then E(02 00 ..).
  std::vector<Byte> zeros(32, 0), out(32);
  // The counter is little-endian and starts at 1 in byte 0.
  ctr->EncodeBuffer(zeros.data(), out.data(), 32);
  std::vector<Byte> c1(16, 0), c2(16, 0);
  c1[0] = 1;
  c2[0] = 2;
  ref->EncodeBlock(c1.data());
  ref->EncodeBlock(c2.data());
  EXPECT_EQ(Hex(c1) + Hex(c2), Hex(out));

  // Calls of any size continue one stream.
  const std::vector<Byte> data = Seq(1000, 3);
  std::vector<Byte> whole(data.size());
  Keyed(key, cmCTR)->EncodeBuffer(data.data(), whole.data(), data.size());
  auto pieces = Keyed(key, cmCTR);
  std::vector<Byte> split(data.size());
  std::size_t off = 0;
  // The sizes sum to 1000 and cross block boundaries at different offsets.
  for (std::size_t n : {16u, 1u, 15u, 17u, 100u, 851u}) {
    pieces->EncodeBuffer(data.data() + off, split.data() + off, n);
    off += n;
  }
  ASSERT_EQ(data.size(), off);
  EXPECT_EQ(whole, split);
  // Decoding is the same operation, in place.
  auto back = Keyed(key, cmCTR);
  back->DecodeBuffer(whole.data(), whole.data(), whole.size());
  EXPECT_EQ(data, whole);

  // Block 255 uses the counter FF 00 .., block 256 carries into the second byte.
  auto longRun = Keyed(key, cmCTR);
  std::vector<Byte> stream(256 * 16, 0);
  longRun->EncodeBuffer(stream.data(), stream.data(), stream.size());
  std::vector<Byte> n255(16, 0), n256(16, 0);
  n255[0] = 0xFF;
  n256[1] = 0x01;
  ref->EncodeBlock(n255.data());
  ref->EncodeBlock(n256.data());
  // Block 255 sits at offset 254 × 16 because the count starts at 1.
  EXPECT_EQ(Hex(n255), Hex(stream.data() + 254 * 16, 16));
  EXPECT_EQ(Hex(n256), Hex(stream.data() + 255 * 16, 16));
}

TEST(KxCipher, StandardModesMatchOpenSSL) {
  // openssl enc -aes-128-cbc / -aes-128-cfb8 with the same key and vector.
  const std::vector<Byte> key = FromHex("000102030405060708090a0b0c0d0e0f");
  const std::vector<Byte> iv = FromHex("0f0e0d0c0b0a09080706050403020100");
  const std::vector<Byte> plain =
      FromHex("00112233445566778899aabbccddeeff102132435465768798a9bacbdcedfe0f");
  std::vector<Byte> out(plain.size());
  // CBC without padding: two blocks in, two blocks out.
  Keyed(key, cmCBC, iv.data())->EncodeBuffer(plain.data(), out.data(), plain.size());
  EXPECT_EQ("16628846f7334843bc7321cc7966168040f11ffaa504ce70a66fff9c5ac6f072", Hex(out));
  Keyed(key, cmCFB, iv.data())->EncodeBuffer(plain.data(), out.data(), plain.size());
  EXPECT_EQ("20945112d0050efc402768d6734cf4851c092fcb9b19a715cf9e3483f5396427", Hex(out));

  // CBC-MAC leaves the destination alone and ends with the last CBC block as feedback.
  auto mac = Keyed(key, cmCBCMAC, iv.data());
  std::vector<Byte> untouched(plain.size(), 0x11);
  mac->EncodeBuffer(plain.data(), untouched.data(), plain.size());
  EXPECT_EQ(std::vector<Byte>(plain.size(), 0x11), untouched);
  EXPECT_EQ("40f11ffaa504ce70a66fff9c5ac6f072", Hex(mac->Feedback()));
}

TEST(KxCipher, ModesRoundTrip) {
  const std::vector<Byte> key = Seq(24, 9);
  for (TCipherMode mode : {cmCTS, cmCBC, cmCFB, cmOFB, cmCTR, cmECB}) {
    for (std::size_t size : {0u, 1u, 15u, 16u, 17u, 48u, 100u}) {
      // ECB accepts only multiples of 16, so odd sizes are skipped here and checked to throw
      // below.
      if (mode == cmECB && size % 16 != 0) continue;
      const std::vector<Byte> data = Seq(size, 77);
      std::vector<Byte> buf = data;
      auto enc = Keyed(key, mode);
      enc->EncodeBuffer(buf.data(), buf.data(), buf.size());  // in place
      // Only inputs of a block or more are required to change; an empty one cannot.
      if (size >= 16) {
        EXPECT_NE(data, buf) << mode << " " << size;
      }
      auto dec = Keyed(key, mode);
      dec->DecodeBuffer(buf.data(), buf.data(), buf.size());
      EXPECT_EQ(data, buf) << "mode " << mode << " size " << size;
    }
  }
  // ECB codes whole blocks only.
  std::vector<Byte> odd(17);
  EXPECT_THROW(Keyed(key, cmECB)->EncodeBuffer(odd.data(), odd.data(), odd.size()), ECipherException);
}

TEST(KxCipher, DoneRestartsTheChain) {
  const std::vector<Byte> key = Seq(16);
  auto aes = Keyed(key, cmCBC);
  const std::vector<Byte> data = Seq(40);
  std::vector<Byte> first(40), second(40);
  aes->EncodeBuffer(data.data(), first.data(), 40);
  // Without Done the second call continues the chain from the first call's last block, so its
  // output differs.
  aes->EncodeBuffer(data.data(), second.data(), 40);
  EXPECT_NE(first, second);
  aes->Done();
  aes->EncodeBuffer(data.data(), second.data(), 40);
  EXPECT_EQ(first, second);
}

TEST(KxCipher, FrameworkHashes) {
  struct Case {
    THashClass cls;
    std::string msg, digest;
  };
  const Case cases[] = {
      {THash_MD4::Class(), "", "31d6cfe0d16ae931b73c59d7e0c089c0"},
      {THash_MD4::Class(), "abc", "a448017aaf21d8525fc10ae87aa6729d"},
      {THash_MD4::Class(), "message digest", "d9130a8164549fe818874806e1c7014b"},
      {THash_RipeMD256::Class(), "", "02ba4c4e5f8ecd1877fc52d64d30e37a2d9774fb1e5d026380ae0168e3c5522d"},
      {THash_RipeMD256::Class(), "abc", "afbd6e228b9d8cbbcef5ca2d03e6dba10ac0bc7dcbe4680e1e42d2e975459b65"},
  };
  for (const auto& c : cases) {
    auto h = c.cls->Create();
    h->Init();
    h->Calc(c.msg.data(), static_cast<std::int32_t>(c.msg.size()));
    h->Done();
    // DigestKeySize gives the digest length: 16 bytes for MD4, 32 for RipeMD256.
    EXPECT_EQ(c.digest, Hex(h->DigestKey(), static_cast<std::size_t>(h->DigestKeySize()))) << c.msg;

    // The same through CodeBuffer with paCalc, in pieces across the 64-byte block.
    std::string text(200, 'q');
    auto whole = c.cls->Create();
    whole->Init();
    whole->Calc(text.data(), 200);
    whole->Done();
    auto coded = c.cls->Create();
    coded->StartCoding(paCalc);
    // The first chunk ends one byte short of a 64-byte block, so buffering across chunks is
    // exercised; only the first 16 digest bytes, present in both algorithms, are compared.
    coded->CodeChunk(text.data(), 63, paCalc);
    coded->CodeChunk(text.data() + 63, 137, paCalc);
    coded->FinishCoding(paCalc);
    EXPECT_EQ(Hex(whole->DigestKey(), 16), Hex(coded->DigestKey(), 16));
  }
  auto md4 = THash_MD4::Class()->Create();
  EXPECT_EQ("Not implemented 28", Message([&] { md4->ReferenceData(); }));
  EXPECT_EQ("Not implemented 31", Message([] { THash_RipeMD256().ReferenceData(); }));
  EXPECT_EQ("Not implemented 12", Message([&] { md4->CodeBuffer(nullptr, 0, paWipe); }));

  TCipher_Rijndael aes;
  EXPECT_EQ(u"THash_RipeMD256", aes.GetHash()->ClassName());
  aes.SetHashClass(THash_MD4::Class());
  EXPECT_EQ(u"THash_MD4", aes.GetHash()->ClassName());
  // nullptr restores the default hash, RipeMD256.
  aes.SetHashClass(nullptr);
  EXPECT_EQ(u"THash_RipeMD256", aes.GetHash()->ClassName());
}

TEST(KxCipher, HashScrambleAndEncodeAreReversible) {
  // paEncode and paDecode XOR the same digest chain: decoding restores the data.
  std::string data = "The owners of the parcel, and their addresses, in a chained digest.";
  const std::string original = data;
  THash_MD4 enc;
  enc.CodeBuffer(data.data(), static_cast<std::int32_t>(data.size()), paEncode);
  EXPECT_NE(original, data);
  THash_MD4 dec;
  // A separate instance decodes, so the digest chain depends only on the starting state.
  dec.CodeBuffer(data.data(), static_cast<std::int32_t>(data.size()), paDecode);
  EXPECT_EQ(original, data);
}

TEST(KxCipher, ProtectionChains) {
  auto inner = std::make_shared<TCipher_Rijndael>();
  std::vector<Byte> k1 = Seq(16, 1);
  inner->InitKey(k1, 16, nullptr);
  auto outer = std::make_shared<TCipher_Rijndael>();
  std::vector<Byte> k2 = Seq(16, 2);
  outer->InitKey(k2, 16, nullptr);
  outer->SetProtection(inner);
  // The circular assignment is rejected and leaves inner without protection.
  EXPECT_EQ("Circular Protection detected, Protection Object is invalid.",
            Message([&] { inner->SetProtection(outer); }));
  EXPECT_EQ(nullptr, inner->GetProtection());

  // Encoding runs the chain's end first; decoding undoes it in reverse.
  const std::string plain(100, 'x');
  std::string s = plain;
  outer->CodeBuffer(s.data(), static_cast<std::int32_t>(s.size()), paEncode);
  std::string manual = plain;
  inner->CodeBuffer(manual.data(), 100, paEncode);
  auto lone = std::make_shared<TCipher_Rijndael>();
  std::vector<Byte> k3 = Seq(16, 2);
  lone->InitKey(k3, 16, nullptr);
  // The chain equals inner's coding followed by a lone cipher with outer's key, Seq(16, 2).
  lone->CodeBuffer(manual.data(), 100, paEncode);
  EXPECT_EQ(manual, s);
  outer->CodeBuffer(s.data(), static_cast<std::int32_t>(s.size()), paDecode);
  EXPECT_EQ(plain, s);

  // Streams, in place and into another stream, 4096-byte chunks across.
  TMemoryStream src;
  std::string big(10000, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 31);
  src.WriteBuffer(big.data(), static_cast<std::int64_t>(big.size()));
  TMemoryStream dst;
  // -1 codes the source to its end; 10000 is not a multiple of 4096, so the last chunk is partial.
  outer->CodeStream(&src, &dst, -1, paEncode);
  EXPECT_EQ(10000, dst.GetSize());
  // A null destination codes dst in place.
  outer->CodeStream(&dst, nullptr, -1, paDecode);
  EXPECT_EQ(big, std::string(reinterpret_cast<const char*>(dst.Memory()), 10000));

  // Strings through the copy format.
  const RawBytes coded = outer->CodeString("Flurstueck 42", paEncode, fmtCOPY);
  // The copy format keeps coded bytes as they are, so the length stays 13.
  EXPECT_EQ(13u, coded.size());
  EXPECT_EQ("Flurstueck 42", outer->CodeString(coded, paDecode, fmtCOPY));
  EXPECT_EQ("", outer->CodeString("", paEncode, fmtCOPY));
}

TEST(KxCipher, CodeFile) {
  ziptest::TempDir dir;
  const auto a = dir.path() / "a.bin";
  const auto b = dir.path() / "b.bin";
  const std::string content(5000, 'z');
  std::ofstream(a, std::ios::binary) << content;
  // b starts longer than the output, so its cut to 5000 bytes is checked.
  std::ofstream(b, std::ios::binary) << std::string(9000, 'y');  // longer: cut afterwards
  const std::vector<Byte> key = Seq(16);
  Keyed(key, cmCTR)->CodeFile(Utf8ToUString(a.string()), Utf8ToUString(b.string()), paEncode);
  EXPECT_EQ(5000u, std::filesystem::file_size(b));
  // In place (an empty destination), back to the plain text.
  Keyed(key, cmCTR)->CodeFile(Utf8ToUString(b.string()), u"  ", paDecode);
  std::ifstream f(b, std::ios::binary);
  EXPECT_EQ(content, std::string(std::istreambuf_iterator<char>(f), {}));
}

TEST(KxCipher, StringFormats) {
  const std::string data = "bytes";
  EXPECT_EQ("bytes", EncodeToFormat(data.data(), 5, fmtCOPY));
  EXPECT_EQ("bytes", DecodeFromFormat(data.data(), 5, fmtCOPY));
  // MIME64 with zero length and NONE with any data give an empty string without raising.
  EXPECT_EQ("", EncodeToFormat(data.data(), 0, fmtMIME64));
  EXPECT_EQ("", EncodeToFormat(data.data(), 5, fmtNONE));
  struct Case {
    std::int32_t format;
    std::string message;
  };
  // The messages differ in capitalisation between formats and are matched exactly.
  const Case cases[] = {{fmtHEX, "Not Implemented 2"},   {fmtHEXL, "Not implemented 3"},
                        {fmtMIME64, "Not Implemented 4"}, {fmtDEFAULT, "Not Implemented 4"},
                        {fmtUU, "Not implemented 5"},    {fmtXX, "Not implemented 6"}};
  for (const auto& c : cases) {
    EXPECT_EQ(c.message, Message([&] { DecodeFromFormat(data.data(), 5, c.format); })) << c.format;
    EXPECT_EQ(c.message, Message([&] { EncodeToFormat(data.data(), 5, c.format); })) << c.format;
  }
  EXPECT_EQ("String Format \"7\" not exists.", Message([&] { EncodeToFormat(data.data(), 5, 7); }));
  EXPECT_THROW(DecodeFromFormat(data.data(), 5, 7), EStringFormat);
  // fmtDEFAULT raises the same message as fmtMIME64 and is named MIME Base 64.
  EXPECT_EQ(u"MIME Base 64", StringFormat(fmtDEFAULT)->Name());
}

TEST(KxCipher, CipherRegistry) {
  const auto& list = CipherClassList();
  ASSERT_EQ(1u, list.size());
  EXPECT_EQ(u"Rijndael=", list[0].Text);
  EXPECT_EQ(CipherRijndaelClass(), list[0].Class);
  // Registering the class again with an empty name updates the existing entry's text instead of
  // adding one.
  RegisterCipherClass(CipherRijndaelClass(), u"", u"AES");
  ASSERT_EQ(1u, CipherClassList().size());
  EXPECT_EQ(u"Rijndael=AES", CipherClassList()[0].Text);
  RegisterCipherClass(CipherRijndaelClass(), u"Rijndael", u"");
  std::vector<Byte> key = Seq(16);
  // Create with a key pointer and length returns an initialised cipher.
  auto made = list[0].Class->Create(&key, 16);
  EXPECT_TRUE(made->Initialized());
  EXPECT_EQ("Not implemented 20", Message([&] { made->ReferenceData(); }));
  // SwapInt reverses the byte order.
  EXPECT_EQ(0x04030201u, SwapInt(0x01020304u));
}
