/*
 * Defines result codes as signed 32-bit numbers whose top bit marks a failure, so that a sign test
 * is enough to tell failure from success.
 */
#pragma once

#include <cstdint>

/// The result of a COM or Media Foundation call: negative for a failure.
using HRESULT = std::int32_t;

// Lets a code be written in its usual unsigned form, which does not fit the signed type:
// 0x80004005 wraps to -2147467259.
constexpr HRESULT MakeResult(std::uint32_t bits) {
    return static_cast<HRESULT>(bits);
}

inline constexpr HRESULT S_OK = 0;
// Positive, so a success as well: comparing with `S_OK` is stricter than testing for a failure.
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = MakeResult(0x80004001);
inline constexpr HRESULT E_NOINTERFACE = MakeResult(0x80004002);
inline constexpr HRESULT E_POINTER = MakeResult(0x80004003);
inline constexpr HRESULT E_FAIL = MakeResult(0x80004005);
inline constexpr HRESULT E_OUTOFMEMORY = MakeResult(0x8007000E);
inline constexpr HRESULT E_INVALIDARG = MakeResult(0x80070057);
inline constexpr HRESULT E_NOT_SUFFICIENT_BUFFER = MakeResult(0x8007007A);
inline constexpr HRESULT CLASS_E_NOAGGREGATION = MakeResult(0x80040110);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = MakeResult(0x80040154);
inline constexpr HRESULT CO_E_NOTINITIALIZED = MakeResult(0x800401F0);
inline constexpr HRESULT DXGI_ERROR_UNSUPPORTED = MakeResult(0x887A0004);
inline constexpr HRESULT MF_E_PLATFORM_NOT_INITIALIZED = MakeResult(0xC00D36B0);
inline constexpr HRESULT MF_E_BUFFERTOOSMALL = MakeResult(0xC00D36B1);
inline constexpr HRESULT MF_E_INVALIDMEDIATYPE = MakeResult(0xC00D36B4);
inline constexpr HRESULT MF_E_NOTACCEPTING = MakeResult(0xC00D36B5);
inline constexpr HRESULT MF_E_NO_MORE_TYPES = MakeResult(0xC00D36B9);
inline constexpr HRESULT MF_E_INVALIDTYPE = MakeResult(0xC00D36BD);
inline constexpr HRESULT MF_E_NO_SAMPLE_TIMESTAMP = MakeResult(0xC00D36C8);
inline constexpr HRESULT MF_E_BAD_STARTUP_VERSION = MakeResult(0xC00D36E3);
inline constexpr HRESULT MF_E_ATTRIBUTENOTFOUND = MakeResult(0xC00D36E6);
inline constexpr HRESULT MF_E_NO_AUDIO_PLAYBACK_DEVICE = MakeResult(0xC00D36FA);
inline constexpr HRESULT MF_E_TRANSFORM_TYPE_NOT_SET = MakeResult(0xC00D6D60);
// Negative, yet a normal step: the caller sets the output type on offer and goes on.
inline constexpr HRESULT MF_E_TRANSFORM_STREAM_CHANGE = MakeResult(0xC00D6D61);
// Also negative without being a fault: the transform wants another input before it can give
// output. Callers must test for this code before they treat negative results as errors.
inline constexpr HRESULT MF_E_TRANSFORM_NEED_MORE_INPUT = MakeResult(0xC00D6D72);
