// Shows the Convert command's notices as message boxes.
#pragma once

#include "convert.h"

// The boxes have no owner window: the main dialog stays enabled while one is
// open, so its buttons keep working (a Convert pressed then runs nested).
class MessageBoxNotifier final : public Notifier {
public:
    void Show(const Notice& notice) override;
};
