// Groups on several controllers: one controller made of others, each lighting the groups given
// to it. The link worker talks to it as to any controller; each group's points and frames reach
// only the controller of that group.
#pragma once

#include "link/Controller.h"
#include "link/OpenController.h"

#include <array>
#include <memory>
#include <vector>

// controllerOf[g] is the index in controllers of group g's controller; points that name no
// group go to controllers[0]. The card's opening call reaches every controller (the open
// protocols ignore it). Every call reaches every controller; the first result other than
// kLinkOk is returned.
std::unique_ptr<TLinkController>
MakeGroupControllers(std::vector<std::unique_ptr<TLinkController>> controllers,
                     const std::array<int, kMappedGroups>& controllerOf);
