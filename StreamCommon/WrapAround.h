#pragma once

#include <concepts>
#include <type_traits>

/// How far `to` lies ahead of `from` on a counter that wraps, the shorter way round: negative when it lies behind
/// (RFC 1982).
template <std::unsigned_integral Counter>
constexpr int Distance(Counter from, Counter to) {
    return static_cast<std::make_signed_t<Counter>>(to - from);
}
