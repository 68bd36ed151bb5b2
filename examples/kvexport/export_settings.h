// Hands the command line's choices, and what the source has, to an exporter, by changing its settings atoms,
// and learns from the settings that it keeps what its output can hold.
#pragma once

#include <string>
#include <vector>

#include "host/component_call.h"
#include "host/movies.h"
#include "options.h"

namespace kv::example {

// Empty when the output can use every option given; else why it cannot, in a sentence for the user.
std::string UnusableOption(ComponentInstance exporter, const Options& options);

// Whether the output holds pictures, so that the source's must be decoded for it.
bool HoldsPictures(ComponentInstance exporter);
bool HoldsSound(ComponentInstance exporter);

// Empty unless the source's pictures are of a codec that nothing here decodes and the exporter, with the
// settings that it keeps, does not copy them as they are; else why the output cannot have them.
std::string UncopiedVideo(ComponentInstance exporter, const Options& options, Movie source);

// Empty unless the source's sound is of a format that nothing here decodes and the output holds sound; else
// why the output cannot have it.
std::string UndecodedSound(ComponentInstance exporter, const Options& options, Movie source);

struct SettingsOutcome {
  // Why the output cannot honour an option; empty when it can.
  std::string refusal;
  // One line for each thing of the source that the output keeps less well, such as a lower sample rate.
  std::vector<std::string> notes;
};

// The source's sound rate and channels are handed over with an input or with --sound, and an FLC's frame
// rate with an input; without either, the exporter keeps its defaults. Pictures that nothing here decodes are
// asked to be copied as they are, unless an option asks to code them. A DV stream takes its variant later,
// from ChooseDvVariant.
Result<SettingsOutcome> ApplyOptions(ComponentInstance exporter, Options options, Movie source);

}  // namespace kv::example
