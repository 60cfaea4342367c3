// Outside text (the header lines of a data file, file names) made fit for the markup of the
// result files: JSON, XML (the SVG) and HTML all take valid UTF-8 without control
// characters, and each writer then escapes what its own syntax needs.
#ifndef CALC_RESULTS_MARKUP_TEXT_H_
#define CALC_RESULTS_MARKUP_TEXT_H_

#include <string>
#include <string_view>

namespace netcalc {

// text as UTF-8 that every markup accepts: each ill-formed sequence (a stray continuation
// byte, a sequence cut short, an overlong form, a surrogate, beyond U+10FFFF) becomes one
// U+FFFD per maximal part of it, as the WHATWG decoder replaces them; so does every control
// character except the tab: C0 (LF and CR too, a name or header line is one line), DEL
// and C1. Valid text without control characters comes back unchanged.
std::string markupText(std::string_view text);

}  // namespace netcalc

#endif  // CALC_RESULTS_MARKUP_TEXT_H_
