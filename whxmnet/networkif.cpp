#include "whxmnet/networkif.h"

// Out of line so that each interface has one home for its table.
NetworkIF::~NetworkIF() = default;
WHXMClientIF::~WHXMClientIF() = default;
EventIF::~EventIF() = default;
