// SHA-1, HMAC-SHA1 and PBKDF2-HMAC-SHA1 against published vectors, the descriptor
// registry, TPBKDF2 and the zlib glue.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "zip/kxhash.h"

namespace {

// Writes each byte as two lowercase hex digits, high nibble first; for example the byte 0xA5
// becomes "a5", so a 20-byte digest becomes 40 characters.
std::string Hex(const Byte* p, std::size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (std::size_t i = 0; i < n; ++i) {
    s.push_back(digits[p[i] >> 4]);
    s.push_back(digits[p[i] & 15]);
  }
  return s;
}

std::string Sha1Hex(const std::string& msg) {
  THashDigest d;
  // Hashes the whole message in one call through the descriptor with id 3, which the Registry test
  // shows is the one whose digest is 20 bytes. Only those 20 bytes of the larger digest buffer are
  // printed.
  HashWholeBuffer(FindHashDescriptorById(3), d, msg.data(), static_cast<std::int32_t>(msg.size()));
  return Hex(d, 20);
}

std::string HmacHex(const std::string& key, const std::string& data) {
  THMAC_Context ctx;
  // Runs Init, Update and Final on one context, with the hash looked up by name. The key length is
  // narrowed to 16 bits, so a key must stay below 65536 bytes.
  HmacInit(ctx, FindHashDescriptorByName("SHA1"), key.data(), static_cast<std::uint16_t>(key.size()));
  HmacUpdate(ctx, data.data(), static_cast<std::int32_t>(data.size()));
  THashDigest mac;
  HmacFinal(ctx, mac);
  return Hex(mac, 20);
}

std::string Pbkdf2Hex(const std::string& pw, const std::string& salt, int iterations, int length) {
  // The output is pre-filled with 0xEE, so a byte the derivation never wrote shows up as "ee" in
  // the hex and cannot pass for a zero.
  std::vector<Byte> out(static_cast<std::size_t>(length), 0xEE);
  // Every call made through this helper must also return status 0, so each vector checks the
  // return code as well as the key bytes.
  EXPECT_EQ(0, Pbkdf2Sha1(pw.data(), static_cast<std::uint16_t>(pw.size()), salt.data(),
                          static_cast<std::uint16_t>(salt.size()), iterations, out.data(),
                          static_cast<std::uint16_t>(length)));
  return Hex(out.data(), out.size());
}

}  // namespace

TEST(KxHash, Sha1Vectors) {
  // The cases are an empty message, three bytes, 56 bytes and one million 'a's. At 56 bytes the
  // message is past the 55-byte limit, so the length field must spill into a second padded block.
  EXPECT_EQ("da39a3ee5e6b4b0d3255bfef95601890afd80709", Sha1Hex(""));
  EXPECT_EQ("a9993e364706816aba3e25717850c26c9cd0d89d", Sha1Hex("abc"));
  EXPECT_EQ("84983e441c3bd26ebaae4aa1f95129e5e54670f1",
            Sha1Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"));
  EXPECT_EQ("34aa973cd4c4daa4f61eeb2bdbad27316534016f", Sha1Hex(std::string(1000000, 'a')));
}

TEST(KxHash, Sha1PiecesEqualOneCall) {
  // Piece sizes around the 64-byte block and the 55-byte padding limit.
  std::string msg;
  // This 1000-byte message is not a multiple of any piece size except 1. For the other sizes the
  // last Sha1Update gets a short remainder, for example 1000 = 15*64 + 40.
  for (int i = 0; i < 1000; ++i) msg.push_back(static_cast<char>(i * 7 + 3));
  const std::string whole = Sha1Hex(msg);
  for (int piece : {1, 55, 56, 63, 64, 65, 129}) {
    THashContext ctx;
    Sha1Init(ctx);
    for (std::size_t off = 0; off < msg.size(); off += static_cast<std::size_t>(piece))
      Sha1Update(ctx, msg.data() + off, static_cast<std::int32_t>(std::min<std::size_t>(piece, msg.size() - off)));
    THashDigest d;
    Sha1Final(ctx, d);
    EXPECT_EQ(whole, Hex(d, 20)) << "piece " << piece;
    // THashDigest is at least 64 bytes long, and Sha1Final must leave every byte after the 20-byte
    // digest zero.
    for (int i = 20; i < 64; ++i) EXPECT_EQ(0, d[i]);
  }
}

TEST(KxHash, HmacSha1Vectors) {
  struct Case {
    std::string key, data, mac;
  };
  std::string key4;
  // The bytes 1 to 25, which gives a 25-byte key.
  for (int i = 1; i <= 25; ++i) key4.push_back(static_cast<char>(i));
  std::string key64;
  // The bytes 0 to 63: the key is exactly the 64-byte block length, the boundary at which keys are
  // hashed first.
  for (int i = 0; i < 64; ++i) key64.push_back(static_cast<char>(i));
  const Case cases[] = {
      {std::string(20, '\x0b'), "Hi There", "b617318655057264e28bc0b6fb378c8ef146be00"},
      {"Jefe", "what do ya want for nothing?", "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
      {std::string(20, '\xaa'), std::string(50, '\xdd'), "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
      {key4, std::string(50, '\xcd'), "4c9007f4026250c6bc8414f9bf50c86c2d7235da"},
      {std::string(20, '\x0c'), "Test With Truncation", "4c1a03424b55e07fe7f27be1d58bb9324a9a5a04"},
      // Keys longer than a block are hashed first; a key of exactly one block is used as is.
      {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
       "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
      {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data",
       "e8e99d0f45237d786d6bbaa7965c7808bbff1a91"},
      {key64, "exactly one block key", "66210d4c4c84937ac2fd5296ca03633841f99ab7"},
  };
  // The data is streamed into the failure message so a mismatch names its case.
  for (const auto& c : cases) EXPECT_EQ(c.mac, HmacHex(c.key, c.data)) << c.data;
}

TEST(KxHash, HmacWithoutDescriptorLeavesMacAlone) {
  THMAC_Context ctx;
  // With a null descriptor, Init, Update and Final are expected to do nothing at all.
  HmacInit(ctx, nullptr, "k", 1);
  HmacUpdate(ctx, "data", 4);
  THashDigest mac;
  // The 0x5A fill makes any write by HmacFinal visible.
  std::memset(mac, 0x5A, sizeof mac);
  HmacFinal(ctx, mac);
  for (Byte b : mac) EXPECT_EQ(0x5A, b);
}

TEST(KxHash, Pbkdf2VectorsWithoutShaInstructions) {
  // Sha1UseHardware is a global switch. This test forces the portable path and sets it back to
  // true at the end. EXPECT failures do not return early, so the reset always runs.
  Sha1UseHardware = false;
  EXPECT_EQ("4b26e5f19ecd8cad1b1bff6b7839d8b12183b633", Pbkdf2Hex("password", "salt", 4096, 20));
  EXPECT_EQ("a9993e364706816aba3e25717850c26c9cd0d89d", Sha1Hex("abc"));
  Sha1UseHardware = true;
}

TEST(KxHash, Pbkdf2Vectors) {
  EXPECT_EQ("0c0420aeb2698345cf5eac70bf2d83c965ad8ee6", Pbkdf2Hex("password", "salt", 1, 20));
  EXPECT_EQ("ea600e44311f192490414fa62d3027f05da0c066", Pbkdf2Hex("password", "salt", 2, 20));
  EXPECT_EQ("4b26e5f19ecd8cad1b1bff6b7839d8b12183b633", Pbkdf2Hex("password", "salt", 4096, 20));
  EXPECT_EQ("3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038",
            Pbkdf2Hex("passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096, 25));
  EXPECT_EQ("56fa6aa75548099dcc37d7f03425e0c3", Pbkdf2Hex(std::string("pass\0word", 9), std::string("sa\0lt", 5), 4096, 16));
  // 34 bytes: the second block (index 00 00 00 02) contributes its first 14 bytes.
  EXPECT_EQ("ea67213fddb4924499fef9248307e12265bae99cd1ad70121880565aa69921a1d73f", Pbkdf2Hex("password", "salt", 2, 34));
}

TEST(KxHash, ShaInstructionsAndPortableCodeAgree) {
  // Without SHA instructions there is no second path to compare with, so the test is skipped.
  if (!Sha1HardwareAvailable()) GTEST_SKIP() << "no SHA instructions";
  std::string msg;
  for (int i = 0; i < 70000; ++i) msg.push_back(static_cast<char>((i * 131) ^ (i >> 5)));
  // The lengths straddle the 55/56 padding limit and multiples of the 64-byte block, and the
  // largest is the whole 70000-byte message.
  for (std::size_t length : {0u, 1u, 55u, 56u, 64u, 65u, 127u, 128u, 129u, 1000u, 70000u}) {
    std::string digests[2];
    std::string keys[2];
    for (bool hardware : {false, true}) {
      Sha1UseHardware = hardware;
      // The bool is used as the index: false (portable) goes to slot 0 and true (hardware) to slot
      // 1.
      digests[hardware] = Sha1Hex(msg.substr(0, length));
      // 1 to 5 output blocks: every number of blocks that run side by side
      for (int keyLength : {20, 34, 50, 66, 100}) keys[hardware] += Pbkdf2Hex(msg.substr(0, length % 100), "salt", 3, keyLength);
    }
    EXPECT_EQ(digests[0], digests[1]) << length;
    EXPECT_EQ(keys[0], keys[1]) << length;
  }
  // Restores the default for the tests that follow.
  Sha1UseHardware = true;
}

TEST(KxHash, Pbkdf2EdgeResults) {
  // Zero and negative iteration counts still return 0 (Pbkdf2Hex checks this) and write all-zero
  // output over the 0xEE fill.
  EXPECT_EQ(std::string(40, '0'), Pbkdf2Hex("password", "salt", 0, 20));
  EXPECT_EQ(std::string(40, '0'), Pbkdf2Hex("password", "salt", -5, 20));

  Byte out[8];
  std::memset(out, 0x77, sizeof out);
  // A null descriptor gives status 1, and a copied descriptor whose digest length is 0 gives
  // status 2.
  EXPECT_EQ(1, Pbkdf2(nullptr, "p", 1, "s", 1, 1, out, 8));
  // The descriptor is copied so the registered one keeps its fields.
  THashDesc noDigest = *FindHashDescriptorById(3);
  noDigest.HDigestlen = 0;
  EXPECT_EQ(2, Pbkdf2(&noDigest, "p", 1, "s", 1, 1, out, 8));
  // Neither failure writes to out, so the 0x77 fill survives.
  for (Byte b : out) EXPECT_EQ(0x77, b);
}

TEST(KxHash, Registry) {
  PHashDesc sha1 = FindHashDescriptorById(3);
  ASSERT_NE(nullptr, sha1);
  EXPECT_EQ(20, sha1->HDigestlen);
  EXPECT_EQ(64, sha1->HBlockLen);
  // At this point id 3 is the only occupied slot among all 256 byte values.
  for (int id = 0; id < 256; ++id) {
    if (id != 3) {
      EXPECT_EQ(nullptr, FindHashDescriptorById(static_cast<Byte>(id))) << id;
    }
  }
  // Lookup by name ignores case.
  EXPECT_EQ(sha1, FindHashDescriptorByName("sha1"));
  EXPECT_EQ(sha1, FindHashDescriptorByName("Sha1"));
  EXPECT_EQ(nullptr, FindHashDescriptorByName("SHA256"));
  EXPECT_EQ(nullptr, FindHashDescriptorByName(""));

  // A name is compared by its first 19 characters.
  static THashDesc longName = *sha1;
  // The descriptor is static because the registry keeps the pointer itself, as the identity check
  // below shows.
  longName.HAlgNum = 5;
  longName.HName = "ABCDEFGHIJKLMNOPQRS";
  RegisterHashDescriptor(5, &longName);
  // The first 19 characters match apart from case, and "TUVW" beyond them is ignored.
  EXPECT_EQ(&longName, FindHashDescriptorByName("abcdefghijklmnopqrsTUVW"));
  // The 19th character is X here and S in the registered name, so there is no match.
  EXPECT_EQ(nullptr, FindHashDescriptorByName("abcdefghijklmnopqrX"));

  // Wrong slot, wrong signature, wrong size or an id above 8 are refused.
  static THashDesc bad = *sha1;
  bad.HAlgNum = 6;
  RegisterHashDescriptor(7, &bad);
  EXPECT_EQ(nullptr, FindHashDescriptorById(7));
  bad.HAlgNum = 7;
  bad.HDSize = 96;
  RegisterHashDescriptor(7, &bad);
  EXPECT_EQ(nullptr, FindHashDescriptorById(7));
  // The signature and size are now valid, so only id 9 is left to cause the refusal.
  bad.HAlgNum = 9;
  bad.HDSize = C_HashDescSize;
  RegisterHashDescriptor(9, &bad);
  EXPECT_EQ(nullptr, FindHashDescriptorById(9));
}

TEST(KxHash, TPBKDF2) {
  const std::string salt = "salt";
  // An explicit 4-byte salt and 4096 iterations must reproduce the 4096-iteration vector above.
  TPBKDF2 fixed("password", reinterpret_cast<const Byte*>(salt.data()), 4, 4096);
  const std::vector<Byte> key = fixed.GetKeyBytes(20);
  EXPECT_EQ("4b26e5f19ecd8cad1b1bff6b7839d8b12183b633", Hex(key.data(), key.size()));
  EXPECT_EQ(std::vector<Byte>(salt.begin(), salt.end()), fixed.GetSaltValue());

  // Random salts: the requested size, bytes below 255, and no two alike.
  TPBKDF2 a("pw", 4000, 1);
  TPBKDF2 b("pw", 4000, 1);
  const std::vector<Byte> sa = a.GetSaltValue();
  ASSERT_EQ(4000u, sa.size());
  for (Byte x : sa) ASSERT_LT(x, 255);
  EXPECT_NE(sa, b.GetSaltValue());
  // With the same password, different salts must give different keys.
  EXPECT_NE(a.GetKeyBytes(16), b.GetKeyBytes(16));

  // The length is checked when a key is requested, not at construction: one character over
  // MaxPasswordLength throws, and exactly the maximum works.
  TPBKDF2 tooLong(std::string(TPBKDF2::MaxPasswordLength + 1, 'x'), 8, 1);
  EXPECT_THROW(tooLong.GetKeyBytes(16), EArgumentException);
  TPBKDF2 longest(std::string(TPBKDF2::MaxPasswordLength, 'x'), 8, 1);
  EXPECT_EQ(16u, longest.GetKeyBytes(16).size());
}

TEST(KxHash, ZlibGlue) {
  // Codes that are not errors come back unchanged, Z_OK as 0 and Z_STREAM_END as itself.
  EXPECT_EQ(0, CompressionCheck(Z_OK));
  EXPECT_EQ(Z_STREAM_END, DecompressionCheck(Z_STREAM_END));
  try {
    CompressionCheck(Z_DATA_ERROR);
    ADD_FAILURE() << "no exception";
  } catch (const ECompressionError& e) {
    // The compression message carries the zlib code (Z_DATA_ERROR is -3); the decompression
    // message below carries none.
    EXPECT_EQ(u"error -3", e.Message());
  }
  try {
    DecompressionCheck(Z_BUF_ERROR);
    ADD_FAILURE() << "no exception";
  } catch (const EDecompressionError& e) {
    EXPECT_EQ(u"error", e.Message());
  }
  EXPECT_THROW(DecompressionCheck(-1), EZlibError);

  // zlib works through the callbacks; their blocks come zero-filled.
  auto* block = static_cast<Byte*>(KXZlibAllocMem(nullptr, 10, 7));
  ASSERT_NE(nullptr, block);
  for (int i = 0; i < 70; ++i) EXPECT_EQ(0, block[i]);
  KXZlibFillBytes(block, 0xAB, 70);
  // The copy overlaps by one byte and must leave the last byte of the block untouched.
  KXZlibCopyBytes(block + 1, block, 5);
  EXPECT_EQ(0xAB, block[69]);
  KXZlibFreeMem(nullptr, block);

  const std::string text(20000, 'x');
  z_stream zs{};
  // zlib allocates and frees through these callbacks. 20000 repeated 'x' bytes compress well under
  // 1000 bytes, so one Z_FINISH call ends the stream.
  zs.zalloc = &KXZlibAllocMem;
  zs.zfree = &KXZlibFreeMem;
  ASSERT_EQ(Z_OK, CompressionCheck(deflateInit(&zs, 6)));
  std::vector<Byte> out(1000);
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  zs.avail_in = static_cast<uInt>(text.size());
  zs.next_out = out.data();
  zs.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(Z_STREAM_END, CompressionCheck(deflate(&zs, Z_FINISH)));
  // Releases the deflate state through the zfree callback.
  deflateEnd(&zs);
}
