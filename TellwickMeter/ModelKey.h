#pragma once

#include <string>
#include <string_view>

namespace meter {

// The short name of a model under which the meter prices and reports it:
// "claude-opus-4-1-20250805" reads "opus-4-1", which the console shows as
// "Opus 4.1". Vendor prefixes ("us.anthropic."), release dates, version
// tags of cloud catalogues ("-v1:0", "@20250929") and context markers
// ("[1m]") are dropped, and the older naming "claude-3-5-haiku" is turned
// round to "haiku-3-5" so that every family reads the same way. Names of
// other vendors' models only lose their case. An empty result is "unknown".
std::string modelKey(std::string_view model);

} // namespace meter
