// Just enough of PNG and WAV for the example to need no further library.

#pragma once

#include <array>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

inline std::string LittleEndian(std::size_t value, int size) {
    std::string bytes;
    for (int i = 0; i < size; ++i)
        bytes += static_cast<char>(value >> (8 * i));
    return bytes;
}

inline std::string BigEndian32(std::size_t value) {
    const std::string bytes = LittleEndian(value, 4);
    return {bytes.rbegin(), bytes.rend()};
}

inline bool Save(const char* path, const std::string& content) {
    // The flush comes before the check, so that an error in writing out the buffer shows in the
    // result.
    return (std::ofstream(path, std::ios::binary) << content << std::flush).good();
}

inline std::string PngChunk(const std::string& type, const std::string& data) {
    std::uint32_t crc = ~0U;
    // The checksum covers the type and the data but not the length before them.
    for (const unsigned char byte : type + data) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = crc >> 1 ^ (crc & 1 ? 0xEDB88320 : 0);
    }
    return BigEndian32(data.size()) + type + data + BigEndian32(~crc);
}

/// Uncompressed: each row is one stored block of the zlib stream (RFC 1950 and 1951).
inline bool SavePng(const char* path, const Bytes& bgr, std::size_t width, std::size_t height) {
    std::string stream = "\x78\x01";
    std::uint32_t sum = 1;
    std::uint32_t sumOfSums = 0;
    for (std::size_t y = 0; y < height; ++y) {
        std::string row(1, '\0'); // No filter.
        // Turns B, G, R round within each pixel: for `i` = 3, 4, 5 it reads the offsets 5, 4, 3 of
        // the row.
        for (std::size_t i = 0; i < 3 * width; ++i)
            row += static_cast<char>(bgr[3 * width * y + i / 3 * 3 + 2 - i % 3]);
        // A block is a flag for the last one, the length, its complement and the bytes. The length
        // has 16 bits, so a picture can be at most 21,844 pixels wide. A width of 640 makes rows
        // of 1921 bytes, written as 81 07 7E F8.
        stream += LittleEndian(y + 1 == height, 1) + LittleEndian(row.size(), 2) + LittleEndian(~row.size(), 2) + row;
        for (const unsigned char byte : row) {
            // Adler-32 runs over the plain rows, filter bytes included, but not over the block
            // headers.
            sum = (sum + byte) % 65521;
            sumOfSums = (sumOfSums + sum) % 65521;
        }
    }
    // The length is given because the text holds zeros, at which it would otherwise end.
    const std::string eightBitRgb("\x08\x02\0\0\0", 5);
    return Save(path, "\x89PNG\r\n\x1A\n" + PngChunk("IHDR", BigEndian32(width) + BigEndian32(height) + eightBitRgb) +
                          PngChunk("IDAT", stream + BigEndian32(sumOfSums << 16 | sum)) + PngChunk("IEND", ""));
}

inline bool SaveWav(const char* path, const Bytes& pcm, std::size_t rate, std::size_t channels) {
    // The 16 bytes of a PCM format. 48,000 Hz in stereo gives 192,000 bytes a second and 4 bytes
    // for each sample of all channels.
    const std::string format = LittleEndian(1, 2) + LittleEndian(channels, 2) + LittleEndian(rate, 4) +
                               LittleEndian(rate * channels * 2, 4) + LittleEndian(channels * 2, 2) +
                               LittleEndian(16, 2);
    const std::string wave = "WAVEfmt " + LittleEndian(format.size(), 4) + format + "data" +
                             LittleEndian(pcm.size(), 4) + std::string(pcm.begin(), pcm.end());
    // The outer length counts what follows it, so it can only be written once the rest is
    // complete.
    return Save(path, "RIFF" + LittleEndian(wave.size(), 4) + wave);
}
