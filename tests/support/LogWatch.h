#pragma once

#include <string>
#include <string_view>

/// Gives the library's log file a place in the scratch folder. Before the first log call.
void RedirectLog();

/// Sees what has been logged since it was made.
class LogWatch {
public:
    LogWatch();

    std::string Text() const;
    int Count(std::string_view text) const;
    bool Has(std::string_view text) const { return Count(text) > 0; }
    /// Whether a record with this text was written in the name of this function.
    bool Has(std::string_view function, std::string_view text) const;

private:
    std::size_t start;
};
