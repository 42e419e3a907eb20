// The processor's pedal set, in pedal-index order.
#include "pedals/PedalFactory.h"

#include "pedals/Brasa.h"
#include "pedals/Gravedad.h"
#include "pedals/Marea.h"
#include "pedals/Niebla.h"
#include "pedals/Polvo.h"
#include "pedals/Rebote.h"

namespace ks
{
std::unique_ptr<Pedal> createPedal (int index)
{
    // The case numbers are the pedal indices, so reordering them changes which pedal an index
    // creates; any index outside 0..5, negatives included, falls to the default and yields null.
    switch (index)
    {
        // Each call allocates a new pedal that the caller owns.
        case 0: return std::make_unique<Brasa>();
        case 1: return std::make_unique<Polvo>();
        case 2: return std::make_unique<Marea>();
        case 3: return std::make_unique<Gravedad>();
        case 4: return std::make_unique<Rebote>();
        case 5: return std::make_unique<Niebla>();
        default: return nullptr;
    }
}
} // namespace ks
