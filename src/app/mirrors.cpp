#include "app/mirrors.h"

#include <utility>

#include "app/update_settings.h"

namespace app {

namespace {

std::optional<UpdateAddresses> AddressesOverride;

}  // namespace

UpdateAddresses BuiltInAddresses() {
  if (AddressesOverride) return *AddressesOverride;
  UpdateAddresses addresses{UpdateBaseUrl, {}};
  for (const char* const* mirror = UpdateMirrorUrls; *mirror != nullptr; ++mirror)
    addresses.mirrors.emplace_back(*mirror);
  return addresses;
}

void SetAddressesForTesting(std::optional<UpdateAddresses> addresses) {
  AddressesOverride = std::move(addresses);
}

bool MayUseMirrors(bool hasDigest, bool listLine, bool listKeyBuiltIn) {
  return hasDigest || (listLine && listKeyBuiltIn);
}

std::vector<std::string> AddressesOf(std::string_view url, std::string_view base,
                                     const std::vector<std::string>& mirrors) {
  std::vector<std::string> addresses{std::string(url)};
  if (base.empty() || url.substr(0, base.size()) != base) return addresses;
  const std::string_view path = url.substr(base.size());
  for (const std::string& mirror : mirrors) addresses.push_back(mirror + std::string(path));
  return addresses;
}

}  // namespace app
