// The processor's pedal set, in pedal-index order.
#include "pedals/PedalFactory.h"

#include "pedals/Brasa.h"

namespace ks
{
std::unique_ptr<Pedal> createPedal (int index)
{
    switch (index)
    {
        case 0: return std::make_unique<Brasa>();
        default: return nullptr; // not built yet: the chain skips it
    }
}
} // namespace ks
