#pragma once

#include <string>
#include <string_view>

/// Turns what a DESCRIBE reply says into request paths (RFC 2326, appendix C.1.1). Only paths and queries are taken
/// from the server: requests always go to the host and port that we connected to.
class RtspPaths {
public:
    explicit RtspPaths(std::string_view contentBase = {});

    const std::string& Presentation() const { return base; }
    std::string Track(std::string_view control) const;

private:
    std::string base;
};
