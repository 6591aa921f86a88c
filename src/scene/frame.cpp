/*
 * Defines the scene frame's constructor and destructor where SceneObject is a complete type, which
 * destroying the owned objects requires.
 */
#include "scene/frame.h"

#include "core/object.h"

namespace orv {

SceneFrame::SceneFrame() = default;
SceneFrame::~SceneFrame() = default;

}  // namespace orv
