// Certificates and their stores, the same for Windows and for an embedded computer.

#include "tests/support/certificates.h"

#include <gtest/gtest.h>

#include "platform/certificate_files.h"
#include "store/registry_object.h"
#include "tests/support/scratch_home.h"

namespace {

// Its key is for signatures, for agreements, and there to decipher only: the last stands in a second byte.
constexpr std::string_view kOfThreeUsages =
    "308201853082012ca00302010202143f228dbbe7df35812f22efc451f4812b766e02cd300a06082a8648ce3d04030230"
    "0f310d300b06035504030c04626572743020170d3236313132353135313635305a180f32313236313130313135313635"
    "305a300f310d300b06035504030c04626572743059301306072a8648ce3d020106082a8648ce3d030107034200044e94"
    "7410a5d4aa6cf6b2867380304ed849c11d611c1921dfccc8783308e65cf08de96311d4c423de26848fc461b6174d7c62"
    "c097b60359fe6e25f47704dfac99a3643062301d0603551d0e041604144a90eaac5f3f595bde7ca9ae5f7eafff18b8ac"
    "21301f0603551d230418301680144a90eaac5f3f595bde7ca9ae5f7eafff18b8ac21300f0603551d130101ff04053003"
    "0101ff300f0603551d0f0101ff04050303078880300a06082a8648ce3d040302034700304402207a659942113a09f355"
    "0e1bb095f7920bbafe7fae5466037e72319ebf807df46b022058b86e4917fb781974acfe5ffffe42240bd36d779e276c"
    "fb5ff790a3c0392acb";

constexpr const char* kStoreKey = R"(Software\MarrowenCertificates)";

UniqueCertificateStore OpenScratch() {
  CTesselRegObject key(HKEY_LOCAL_MACHINE);
  if (key.CreateKey(kStoreKey) == 0) return nullptr;
  return UniqueCertificateStore(CertOpenStore(CERT_STORE_PROV_REG, 0, 0, 0, key.GetKey()));
}

class Certificates : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(certificate, nullptr); }
  void TearDown() override { DeleteRegistryKeyA(HKEY_LOCAL_MACHINE, kStoreKey, KEY_ALL_ACCESS); }
  UniqueCertificate certificate = CertificateOfHex(kCertificateOfAnna);
};

}  // namespace

TEST_F(Certificates, TellWhoseTheyAreAndForWhat) {
  const CertificateView view = Describe(*certificate);
  EXPECT_EQ(view.subject, "anna.example");
  EXPECT_EQ(view.issuer, "anna.example");
  EXPECT_EQ(view.thumbprint, kThumbprintOfAnna);
  EXPECT_EQ(view.friendlyName, "");
  EXPECT_EQ(view.notBefore, "2026-11-25");
  EXPECT_EQ(view.notAfter, "2126-11-01");
  EXPECT_EQ(view.usages, (std::vector<std::string>{"1.3.6.1.5.5.7.3.2", "1.3.6.1.5.5.7.3.4"}));
  EXPECT_TRUE(view.keyUsages.empty());
  EXPECT_FALSE(view.expired);
  EXPECT_EQ(Describe(*CertificateOfHex(kOfThreeUsages)).keyUsages,
            (std::vector<std::string>{"digital signature", "key agreement", "decipher only"}));
}

TEST_F(Certificates, LieInARegistryStoreUntilTheyAreDeleted) {
  UniqueCertificateStore store = OpenScratch();
  ASSERT_NE(store, nullptr);
  EXPECT_TRUE(CertificatesOf(store.get()).empty());
  for (int twice = 0; twice < 2; ++twice) {
    PCCERT_CONTEXT added = nullptr;
    ASSERT_TRUE(CertAddCertificateContextToStore(store.get(), certificate.get(),
                                                 CERT_STORE_ADD_REPLACE_EXISTING, &added));
    const UniqueCertificate held(added);
    WCHAR name[] = {'F', 'r', 'i', 'e', 'n', 'd', 0};
    const DATA_BLOB blob{sizeof name, reinterpret_cast<BYTE*>(name)};
    EXPECT_TRUE(CertSetCertificateContextProperty(added, CERT_FRIENDLY_NAME_PROP_ID, 0, &blob));
  }
  store.reset();
  // As Windows lays it down: a key of its thumbprint, with a blob of the certificate and its properties.
  CString thumbprint = kThumbprintOfAnna;
  std::erase(thumbprint, ':');
  for (char& c : thumbprint) c = static_cast<char>(std::toupper(c));
  UniqueKey key;
  ASSERT_EQ(OpenUniqueKey(HKEY_LOCAL_MACHINE, (CString(kStoreKey) + "\\Certificates\\" + thumbprint).c_str(),
                          KEY_READ, key),
            0u);
  const CString blob = CTesselRegObject(HKEY_LOCAL_MACHINE, key.release()).GetBinaryValue("Blob");
  EXPECT_NE(blob.find(BytesOfHex(kCertificateOfAnna)), CString::npos);

  store = OpenScratch();
  std::vector<UniqueCertificate> all = CertificatesOf(store.get());
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(Describe(*all[0]).friendlyName, "Friend");
  EXPECT_NE(FindCertificate(store.get(), HashOf(*certificate)), nullptr);
  EXPECT_EQ(FindCertificate(store.get(), CString(20, '\1')), nullptr);
  EXPECT_TRUE(CertDeleteCertificateFromStore(all[0].release()));
  all.clear();
  EXPECT_TRUE(CertificatesOf(store.get()).empty());
}

TEST_F(Certificates, AreNothingElse) {
  const CString bytes = BytesOfHex(kCertificateOfAnna);
  for (const CString& bad : {CString(), CString("x"), bytes.substr(0, bytes.size() - 1), bytes.substr(1)}) {
    EXPECT_EQ(
        UniqueCertificate(CertCreateCertificateContext(
            X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(bad.data()), static_cast<DWORD>(bad.size()))),
        nullptr)
        << bad.size();
  }
  // What others have left in the store is passed over.
  const UniqueCertificateStore store = OpenScratch();
  CTesselRegObject key(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(key.CreateKey((CString(kStoreKey) + "\\Certificates\\" + CString(40, 'A')).c_str()));
  key.SetBinaryValue("Blob", CString("\x20\0\0\0\1\0\0\0\xFF\xFF\xFF\x7F", 12), REG_BINARY);
  EXPECT_TRUE(CertificatesOf(OpenScratch().get()).empty());
}

TEST_F(Certificates, ComeOutOfFilesWithoutAQuestion) {
  const CString bytes = BytesOfHex(kCertificateOfAnna);
  EXPECT_EQ(CertificatesIn(bytes).certificates, std::vector<std::string>{bytes});
  EXPECT_FALSE(CertificatesIn(bytes).privateKey);
  EXPECT_TRUE(CertificatesIn("-----BEGIN EC PRIVATE KEY-----").privateKey);
  for (const char* bad : {"", "x",
                          "-----BEGIN CERTIFICATE-----\nProc-Type: 4,ENCRYPTED\nDEK-Info: AES-128-CBC,"
                          "00112233445566778899AABBCCDDEEFF\n\nAAAA\n-----END CERTIFICATE-----\n"}) {
    EXPECT_TRUE(CertificatesIn(bad).certificates.empty()) << bad;
  }
}
