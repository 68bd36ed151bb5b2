// For playing the user of a form, such as the audio settings dialog, where it has no window:
//
//   standin::StandInSetFormUser([](Form& form) {
//     Choose(form, KV_FORMAT_LIST, "IMA 4:1");
//     return true;  // OK
//   });
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "standin/dialogs/form_user.h"

namespace kv::test {

inline FormRow RowOf(Form& form, int id) {
  for (FormRow& row : form.rows()) {
    if (row.id == id) return row;
  }
  ADD_FAILURE() << "there is no row " << id;
  return {};
}

inline std::string ChoiceOf(Form& form, int id) {
  const FormRow row = RowOf(form, id);
  return row.selected < 0 ? "" : row.choices[static_cast<size_t>(row.selected)].text;
}

inline void Choose(Form& form, int id, const std::string& text) {
  const FormRow row = RowOf(form, id);
  const auto found = std::ranges::find(row.choices, text, &FormChoice::text);
  ASSERT_NE(found, row.choices.end()) << "row " << id << " does not offer " << text;
  form.choose(id, static_cast<int>(found - row.choices.begin()));
}

}  // namespace kv::test
