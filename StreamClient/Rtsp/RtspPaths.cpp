#include "StreamClient/Rtsp/RtspPaths.h"

#include <algorithm>

namespace {

constexpr std::string_view kSchemeEnd = "://";

bool HasScheme(std::string_view url) {
    return url.substr(std::min(url.find_first_of(":/?="), url.size())).starts_with(kSchemeEnd);
}

/// What follows the authority and its "/". The scheme may be missing.
std::string_view PathAndQuery(std::string_view url) {
    if (HasScheme(url))
        url.remove_prefix(url.find(kSchemeEnd) + kSchemeEnd.size());
    url.remove_prefix(std::min(url.find_first_of("/?"), url.size()));
    return url.substr(url.starts_with('/') ? 1 : 0);
}

} // namespace

RtspPaths::RtspPaths(std::string_view contentBase) : base(PathAndQuery(contentBase)) {}

std::string RtspPaths::Track(std::string_view control) const {
    if (HasScheme(control))
        return std::string(PathAndQuery(control));
    if (base.empty())
        return std::string(control);
    if (control.empty() || control == "*")
        return base;
    // Servers expect the control behind the query, not the resolution of RFC 3986.
    return base + (base.ends_with('/') ? "" : "/") + std::string(control);
}
