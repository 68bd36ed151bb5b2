// The parameters in a converter's settings array, as far as a dialog shows them.
#pragma once

#include <string>
#include <vector>

#include "host/foundation.h"
#include "host/native_dialog.h"

namespace kv {

struct ParameterFilter {
  bool showsAdvanced = false;
  bool showsHidden = false;
  bool showsCovered = false;  // those for which the dialog has controls of its own
};

// The objects belong to the array.
struct CodecParameter {
  FoundationObject stage;
  FoundationObject parameter;
};

std::vector<CodecParameter> VisibleParameters(FoundationObject settings, ParameterFilter filter);

// A list of the parameter's values, without an id and with its bare name.
FormRow RowOfParameter(FoundationObject parameter);

Status SetSettingsParameterValue(FoundationObject parameter, int32_t index);

}  // namespace kv
