// Puts a certificate into the system's root store of the machine, takes it out again, or tells
// whether the store the updater reads (CertOpenSystemStoreW "ROOT") holds it, so that a test can
// make its own authority one that the system trusts.
// Usage: root_store add|remove|has CERTIFICATE.der
#include <windows.h>
// wincrypt.h needs the base Windows types.
#include <wincrypt.h>

#include <cstdio>
#include <cwchar>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

PCCERT_CONTEXT Find(HCERTSTORE store, PCCERT_CONTEXT certificate) {
  return CertFindCertificateInStore(store, X509_ASN_ENCODING, 0, CERT_FIND_EXISTING, certificate,
                                    nullptr);
}

// The machine's root store keeps each certificate under its SHA-1 thumbprint in the registry.
// Wine deletes a certificate from the store it opens, not from there, so the key goes too.
bool DeleteRegistryCopy(PCCERT_CONTEXT certificate) {
  BYTE hash[20];
  DWORD size = sizeof hash;
  if (!CertGetCertificateContextProperty(certificate, CERT_HASH_PROP_ID, hash, &size)) return false;
  std::wstring key = L"Software\\Microsoft\\SystemCertificates\\Root\\Certificates\\";
  for (DWORD i = 0; i < size; ++i) {
    wchar_t digits[3];
    std::swprintf(digits, 3, L"%02X", hash[i]);
    key += digits;
  }
  const LSTATUS status = RegDeleteKeyW(HKEY_LOCAL_MACHINE, key.c_str());
  return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) {
    std::fputs("usage: root_store add|remove|has CERTIFICATE.der\n", stderr);
    return 2;
  }
  const std::wstring action = argv[1];
  std::ifstream in(argv[2], std::ios::binary);
  const std::vector<BYTE> der((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
  PCCERT_CONTEXT certificate =
      CertCreateCertificateContext(X509_ASN_ENCODING, der.data(), static_cast<DWORD>(der.size()));
  if (certificate == nullptr) {
    std::fputs("root_store: not a DER certificate\n", stderr);
    return 2;
  }

  if (action == L"has") {
    HCERTSTORE store = CertOpenSystemStoreW(0, L"ROOT");
    PCCERT_CONTEXT found = store ? Find(store, certificate) : nullptr;
    if (found) CertFreeCertificateContext(found);
    return found ? 0 : 1;
  }
  HCERTSTORE machine =
      CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, L"ROOT");
  if (machine == nullptr) {
    std::fprintf(stderr, "root_store: cannot open the machine's root store (%lu)\n",
                 GetLastError());
    return 1;
  }
  bool ok = false;
  if (action == L"add") {
    ok = CertAddCertificateContextToStore(machine, certificate, CERT_STORE_ADD_REPLACE_EXISTING,
                                          nullptr) != FALSE;
  } else if (action == L"remove") {
    PCCERT_CONTEXT found = Find(machine, certificate);
    ok = (found == nullptr || CertDeleteCertificateFromStore(found) != FALSE) &&
         DeleteRegistryCopy(certificate);
  }
  CertCloseStore(machine, 0);
  CertFreeCertificateContext(certificate);
  if (!ok) std::fprintf(stderr, "root_store: %ls failed (%lu)\n", argv[1], GetLastError());
  return ok ? 0 : 1;
}
