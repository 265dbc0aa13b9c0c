// Decent Sampler presets read into regions: the XML of <DecentSampler>, its <groups>, each
// <group> and its <sample> elements, attributes inherited from <groups> to <group> to <sample>;
// a lowpass <effect> of a group, or of the whole preset, filters its zones.
// The XML is read by a small reader of its own (elements, attributes in either quote,
// the five entities and character references, comments, processing instructions, CDATA);
// anything else there is passed over. A value that would give a wrong program is an error that
// names the file and line.
#pragma once

#include <string>

#include "transfer/instrument_regions.h"

namespace tovix {

InstrumentText readDspreset(const std::string& name, const std::string& text);

}  // namespace tovix
