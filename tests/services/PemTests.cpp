// Private keys out of PEM texts through slot 27.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>

#include "tests/services/RsaTestKey.h"
#include "tests/services/TestFolder.h"
#include "tests/support/Sweep.h"

namespace {

// Opens with the password "secret"; made from the key in plain.pem.
constexpr const char *mKeysScript = R"sh(
openssl genrsa -out plain8.pem 1024
openssl rsa -in plain8.pem -traditional -out plain.pem
for c in des3 aes128 aes192 aes256; do openssl rsa -in plain.pem -traditional -$c -passout pass:secret -out old-$c.pem; done
openssl rsa -in plain.pem -traditional -camellia128 -passout pass:secret -out old-camellia128.pem
for c in des3 aes-128-cbc aes-192-cbc aes-256-cbc aes-256-ofb camellia-256-cbc; do
  openssl pkcs8 -topk8 -in plain.pem -v2 $c -passout pass:secret -out v2-$c.pem
done
openssl pkcs8 -topk8 -in plain.pem -v2 aes-128-cbc -scrypt -passout pass:secret -out scrypt.pem
for h in hmacWithMD5 hmacWithSHA1 hmacWithSHA224 hmacWithSHA512; do
  openssl pkcs8 -topk8 -in plain.pem -v2 aes-128-cbc -v2prf $h -passout pass:secret -out $h.pem
done
openssl pkcs8 -topk8 -in plain.pem -v1 PBE-SHA1-3DES -passout pass:secret -out v1-3des.pem
openssl pkcs8 -topk8 -in plain.pem -v1 PBE-SHA1-2DES -passout pass:secret -out v1-2des.pem
openssl pkcs8 -topk8 -in plain.pem -v2 aes-128-cbc -passout pass: -out empty.pem
openssl pkcs8 -topk8 -in plain.pem -v2 aes-128-cbc -iter 65536 -passout pass:secret -out slow.pem
openssl pkcs8 -topk8 -in plain.pem -v1 PBE-SHA1-3DES -iter 65536 -passout pass:secret -outform DER -out slow1.der
openssl pkcs8 -topk8 -in plain.pem -v2 aes-128-cbc -iter 4 -passout pass:secret -out quick2.pem
openssl pkcs8 -topk8 -in plain.pem -v1 PBE-SHA1-3DES -iter 4 -passout pass:secret -out quick1.pem
openssl asn1parse -in slow.pem -noout -out slow.der
openssl ecparam -name prime256v1 -genkey -noout -out ec.pem
openssl pkcs8 -topk8 -nocrypt -in ec.pem -out ec8.pem
openssl genpkey -algorithm RSA-PSS -pkeyopt rsa_keygen_bits:1024 -out pss.pem
long=$(printf %1024s | tr ' ' x)
openssl pkcs8 -topk8 -in plain.pem -v2 aes-128-cbc -passout pass:$long -out long8.pem
openssl rsa -in plain.pem -traditional -aes128 -passout pass:$long -out long.pem
openssl genrsa -traditional -primes 3 -out multi.pem 1024
openssl req -x509 -key plain.pem -subj /CN=x -out cert.pem
cat cert.pem plain.pem > behind-cert.pem
cat ec.pem plain.pem > behind-ec.pem
cat cert.pem > only-cert.pem
(echo text in front; echo; cat plain.pem) > text.pem
sed 's/$/\r/' plain.pem > crlf.pem
printf %s "$(cat plain.pem)" > no-end.pem
sed 's/END RSA/END XXX/' plain.pem > bad-end.pem
(sed 's/END RSA/END XXX/' plain.pem; cat plain.pem) > behind-bad.pem
sed '5s/./!/' plain.pem > bad-base64.pem
sed 's/RSA PRIVATE KEY/RSA PUBLIC KEY/' plain.pem > bad-kind.pem
sed '/^DEK-Info/s/,.*/,00/' old-aes128.pem > bad-iv.pem
sed '/^DEK-Info/s/AES-128-CBC/AES-256-ECB/' old-aes128.pem > ecb.pem
head -c 400 plain.pem > cut.pem
openssl rsa -in plain.pem -noout -modulus | cut -d= -f2 | tr -d '\n' > modulus.txt
)sh";

const TestFolder &Keys() {
  static const TestFolder Folder;
  static const bool Made = (Folder.Run(mKeysScript), true);
  (void)Made;
  return Folder;
}

class PemTest : public DriverTest {
protected:
  PemTest() { LibraryKeepsBlocks = true; }

  BOOLEAN Open(const Bytes &Text, const char *Password, VOID **Context) {
    return Svc().SvcRsaGetPrivateKeyFromPem(Text.data(), Text.size(), Password, Context);
  }

  // Whether the file opens; its key must be the one of plain.pem then, and NULL stored otherwise.
  bool Opens(const std::string &Name, const char *Password) {
    return Opens(Keys().Read(Name + ".pem"), Password, Name);
  }
  bool Opens(const Bytes &Text, const char *Password, const std::string &Name) {
    VOID *Context = &Mark;
    const BOOLEAN Answer = Open(Text, Password, &Context);
    if (!Answer) {
      EXPECT_EQ(Context, nullptr) << Name;
      return false;
    }
    EXPECT_EQ(Component(Svc(), Context, RsaKeyN), Modulus()) << Name;
    EXPECT_TRUE(SignsAndVerifies(Context)) << Name;
    Svc().SvcRsaFree(Context);
    return true;
  }

  bool SignsAndVerifies(VOID *Context) {
    const Bytes Digest = Pattern(32);
    Bytes Signature(128);
    UINTN Size = Signature.size();
    return Svc().SvcRsaPkcs1Sign(Context, Digest.data(), Digest.size(), Signature.data(), &Size) &&
           Svc().SvcRsaPkcs1Verify(Context, Digest.data(), Digest.size(), Signature.data(), Size);
  }

  static Bytes Modulus() {
    const Bytes Text = Keys().Read("modulus.txt");
    return FromHex(std::string(Text.begin(), Text.end()));
  }

  UINT8 Mark = 0;
};

TEST_F(PemTest, KeysOpenByTheirFormCipherAndPassword) {
  const struct {
    const char *Name;
    const char *Password;
    bool Answer;
  } Rows[] = {
      {"plain", nullptr, true},
      {"plain", "not needed", true},
      {"plain8", nullptr, true},
      {"old-des3", "secret", true},
      {"old-aes128", "secret", true},
      {"old-aes192", "secret", true},
      {"old-aes256", "secret", true},
      {"old-aes256", "Secret", false},
      {"old-aes256", "", false},
      {"old-aes256", nullptr, false},
      {"old-camellia128", "secret", false},
      {"v2-des3", "secret", true},
      {"v2-aes-128-cbc", "secret", true},
      {"v2-aes-192-cbc", "secret", true},
      {"v2-aes-256-cbc", "secret", true},
      {"v2-aes-256-cbc", "secretx", false},
      {"v2-aes-256-cbc", "secre", false},
      {"v2-aes-256-cbc", nullptr, false},
      {"v2-aes-256-ofb", "secret", false},
      {"v2-camellia-256-cbc", "secret", false},
      {"scrypt", "secret", false},
      {"hmacWithMD5", "secret", true},
      {"hmacWithSHA1", "secret", true},
      {"hmacWithSHA224", "secret", true},
      {"hmacWithSHA512", "secret", true},
      {"v1-3des", "secret", true},
      {"v1-2des", "secret", false},
      {"empty", "", true},
      {"empty", nullptr, true},
      {"empty", "x", false},
      {"slow", "secret", true},
  };
  for (const auto &Row : Rows) {
    EXPECT_EQ(Opens(Row.Name, Row.Password), Row.Answer)
        << Row.Name << ", " << (Row.Password != nullptr ? Row.Password : "no password");
  }
}

TEST_F(PemTest, PasswordsAreCutTo1024Bytes) {
  for (const char *Name : {"long8", "long"}) {
    EXPECT_FALSE(Opens(Name, std::string(1023, 'x').c_str())) << Name;
    EXPECT_TRUE(Opens(Name, std::string(1024, 'x').c_str())) << Name;
    EXPECT_TRUE(Opens(Name, (std::string(1024, 'x') + "y").c_str())) << Name;
  }
}

TEST_F(PemTest, RefusalsKeepNothing) {
  for (const char *Name : {"old-aes128", "v2-aes-128-cbc", "ec", "ec8", "multi", "bad-base64", "ecb", "cut",
                           "behind-ec", "scrypt"}) {
    ExpectRefusalKeepsNothing(Memory(), Name, [&] { return Opens(Name, "wrong"); });
  }
}

TEST_F(PemTest, TheFirstPrivateKeyOfTheTextDecides) {
  const struct {
    const char *Name;
    bool Answer;
  } Rows[] = {
      {"behind-cert", true}, {"behind-ec", false}, {"only-cert", false}, {"text", true},
      {"crlf", true},        {"no-end", true},     {"bad-end", false},   {"behind-bad", false},
      {"bad-base64", false}, {"bad-kind", false},  {"bad-iv", false},    {"ecb", false},
      {"cut", false},        {"ec", false},        {"ec8", false},       {"pss", false},
      {"multi", false},
  };
  for (const auto &Row : Rows) {
    EXPECT_EQ(Opens(Row.Name, "secret"), Row.Answer) << Row.Name;
  }
}

TEST_F(PemTest, AllEightComponentsComeOver) {
  VOID *Context = nullptr;
  ASSERT_TRUE(Open(Keys().Read("plain.pem"), nullptr, &Context));
  EXPECT_EQ(Component(Svc(), Context, RsaKeyE), (Bytes{1, 0, 1}));
  for (RSA_KEY_TAG Tag : {RsaKeyD, RsaKeyP, RsaKeyQ, RsaKeyDp, RsaKeyDq, RsaKeyQInv}) {
    EXPECT_GE(Component(Svc(), Context, Tag).size(), 60U) << "component " << Tag;
  }
  Svc().SvcRsaFree(Context);
}

TEST_F(PemTest, RefusedArgumentsStoreNothing) {
  const Bytes Text = Keys().Read("plain.pem");
  VOID *Context = &Mark;
  EXPECT_FALSE(Svc().SvcRsaGetPrivateKeyFromPem(nullptr, Text.size(), nullptr, &Context));
  EXPECT_FALSE(Svc().SvcRsaGetPrivateKeyFromPem(Text.data(), Text.size(), nullptr, nullptr));
  EXPECT_FALSE(Svc().SvcRsaGetPrivateKeyFromPem(Text.data(), 0, nullptr, &Context));
  for (UINTN Size : {UINTN{0x5FFFFFFD}, UINTN{0x7FFFFFFF}, UINTN{0x80000000}, ~UINTN{0}}) {
    EXPECT_FALSE(Svc().SvcRsaGetPrivateKeyFromPem(Text.data(), Size, nullptr, &Context)) << std::hex << Size;
  }
  EXPECT_EQ(Context, &Mark);
  EXPECT_FALSE(Svc().SvcRsaGetPrivateKeyFromPem(Text.data(), 1, nullptr, &Context));
  EXPECT_EQ(Context, nullptr);
}

TEST_F(PemTest, ADerivationOfTooManyRoundsIsRefusedAtOnce) {
  // 02 03 01 00 00 is the count of 65,536 rounds; with another count the key no longer opens.
  const Bytes Count = {0x02, 0x03, 0x01, 0x00, 0x00};
  const auto SecondsFor = [&](const char *Name, int Rounds) {
    Bytes Changed = Keys().Read(Name);
    const auto Place = std::search(Changed.begin(), Changed.end(), Count.begin(), Count.end());
    EXPECT_NE(Place, Changed.end());
    for (int Index = 0; Index < 3; Index++) {
      Place[4 - Index] = static_cast<UINT8>(Rounds >> 8 * Index);
    }
    Keys().Write("rounds.der", Changed);
    const Bytes Text = Keys().Make("(echo '-----BEGIN ENCRYPTED PRIVATE KEY-----'; base64 -w 64 rounds.der; "
                                   "echo '-----END ENCRYPTED PRIVATE KEY-----') > rounds.pem",
                                   "rounds.pem");
    const std::clock_t Begin = std::clock();
    EXPECT_FALSE(Opens(Text, "secret", "rounds"));
    return static_cast<double>(std::clock() - Begin) / CLOCKS_PER_SEC;
  };
  // The instrumented build takes ten seconds for it.
  const double Longest = TestsImage() ? SecondsFor("slow.der", 700000) : 10;
  for (const char *Name : {"slow.der", "slow1.der"}) {
    for (int Rounds : {700001, 0x7FFFFF, -1}) {
      EXPECT_LT(SecondsFor(Name, Rounds), Longest / 10) << Name << ", " << Rounds;
    }
  }
}

TEST_F(PemTest, ChangedTextsDoNoHarm) {
  for (const char *Name : {"plain", "v2-aes-128-cbc", "old-aes128"}) {
    const Bytes Text = Keys().Read(std::string(Name) + ".pem");
    for (UINTN Place = 0; Place < Text.size(); Place += StrideOfBuild(13)) {
      Bytes Changed = Text;
      Changed[Place] ^= static_cast<UINT8>(1 << Place % 8);
      VOID *Context = nullptr;
      if (Open(Changed, "secret", &Context)) {
        // Neither form protects a key against change: what opens must not hurt whoever uses it.
        SignsAndVerifies(Context);
        Svc().SvcRsaFree(Context);
      } else {
        EXPECT_EQ(Context, nullptr);
      }
    }
  }
}

} // namespace
