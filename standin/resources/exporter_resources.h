// Resources that several importers and exporters declare.
#pragma once

#include <initializer_list>

#include "base/byte_writer.h"
#include "host/movie_importer.h"
#include "standin/resource_files/resource_files.h"

namespace kv::standin {

// The exporters' short names for their file types, each at its own index.
inline Resource ExporterStrings() {
  return StringList(-19174, {"System Sound", "Wave", "AIFF", "Mu-Law", "DV Stream", "Image Sequence", "Movie",
                             "", "", "", "AVI", "FLC"});
}

inline Resource MimeTypes(int16_t id, std::initializer_list<std::string_view> types) {
  Resource list = StringList(id, types);
  list.type = kMimeTypesResource;
  return list;
}

inline Resource FileExtensions(std::initializer_list<FourCC> extensions) {
  ByteBuilder list;
  for (const FourCC extension : extensions) list.big<FourCC>(extension);
  return {kFileExtensionsResource, 1, list.take(), 1};
}

}  // namespace kv::standin
