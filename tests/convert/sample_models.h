// Hand-built models that between them hold every kind of item, attribute
// and awkward case the drawing writers meet. The end-to-end check writes
// them and checks the files; the unit tests reuse them where a whole
// drawing is wanted.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "convert/model/model.h"

namespace mxd::test {

// A small part with outline, holes, texts, a dimension, failed items and
// items the drawing writers must leave out.
Model rich_model();
// Names that collide once mapped, nested compounds, empty and overlong
// names, control bytes in texts, mixed visibility.
Model awkward_model();
// A read that failed: no items at all.
Model empty_model();
// Layers that sit apart, each in a square of its own with a text of its
// own; MIDDLE is switched off. The picture checks look for each layer at
// its place.
Model apart_model();

std::vector<std::pair<std::string, Model>> sample_models();

}  // namespace mxd::test
