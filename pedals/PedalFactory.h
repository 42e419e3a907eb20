// Creates the six pedals by pedal index.
#pragma once

#include <memory>

#include "pedals/Pedal.h"

namespace ks
{
/** The pedal for index 0..5 (BRASA, POLVO, MAREA, GRAVEDAD, REBOTE, NIEBLA); null for
    any other index. Allocates: call from the processor's constructor only. */
std::unique_ptr<Pedal> createPedal (int index);
} // namespace ks
