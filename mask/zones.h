// Masking one line at a time where that gives what masking the whole text
// gives, so that a caller who needs a few lines of a long text masked need not
// mask all of it.
//   multiline_zones(text): the stretches where a secret may run across lines
//     (each from a line start to past a line end, or to the text's end), in
//     order and apart. Outside them, every line masks on its own as it does
//     within the text; each stretch masks on its own as it does within it.
//   ZoneScanner: the same, found as a reader moves through the text.
//   line_may_change(line): false when masking cannot change this line, one
//     line outside every stretch.
//   changeable_lines(text, from): the lines from a place on that it says yes for.
//   masked_lines(zone): a stretch masked, in the lines of the masked text,
//     each with the start of the stretch's line it stands for (the line it
//     begins on; a line the masking wrote after the last line end is on the
//     last line) and where the markers the masking wrote stand in it.
//   mask_in_parts(text): the text masked that way, stretch by stretch and
//     line by line: the same as mask_text(text).text.
// The text must be valid UTF-8.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mask/lead_words.h"
#include "mask/trace.h"

namespace mask {

struct Zone {
  size_t from = 0, to = 0;
};

std::vector<Zone> multiline_zones(std::string_view text);

// The stretches of one text found as far as a reader has come: the text is
// scanned no further than the places asked about need.
class ZoneScanner {
 public:
  explicit ZoneScanner(std::string_view text);
  ~ZoneScanner();
  ZoneScanner(const ZoneScanner&) = delete;
  ZoneScanner& operator=(const ZoneScanner&) = delete;

  // The stretch holding `at`, or none.
  std::optional<Zone> zone_at(size_t at);
  // The first stretch that ends after `at`, or none; reads the whole text.
  std::optional<Zone> first_ending_after(size_t at);
  // Reads the whole text at once, for a reader that will ask about much of it.
  void read_whole() { scan_to(text_.size()); }

 private:
  class Reach;
  friend std::vector<Zone> multiline_zones(std::string_view text);
  void scan_to(size_t stop);
  void add(Zone z);
  size_t no_reach_back_past(size_t at);
  std::vector<Zone>::const_iterator ending_after(size_t at) const;

  std::string_view text_;
  std::unique_ptr<Reach> reach_;
  std::unique_ptr<LeadWords> words_;
  std::optional<LeadWords::Word> pending_;  // the next word, not yet taken in
  size_t scanned_ = 0;                      // every word that begins before it is in zones_
  std::vector<Zone> zones_;
};
bool line_may_change(std::string_view line);
// The starts of the lines from the one beginning at `from` on that
// line_may_change says yes for, found a block of bytes at a time.
std::vector<size_t> changeable_lines(std::string_view text, size_t from);

struct MaskedLine {
  size_t from = 0;              // the start of the line it stands for
  std::string text;             // without its "\n"
  bool ended = false;           // it had one
  std::vector<Marker> markers;  // in `text`
};
std::vector<MaskedLine> masked_lines(std::string_view zone);

std::string mask_in_parts(std::string_view text);

}  // namespace mask
