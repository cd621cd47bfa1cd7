#include "devserver/page_api.h"

namespace devserver {

PageApi::PageApi(const DevServerOptions& opts, std::function<std::string()> base, AccountStore& accounts)
    : opts_(opts), base_(std::move(base)), accounts_(accounts) {}

tw::Status PageApi::load() { return {}; }

void PageApi::install(Routes& routes) { (void)routes; }

void PageApi::reset() {}

}  // namespace devserver
