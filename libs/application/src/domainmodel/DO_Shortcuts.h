#pragma once
// Marks the domain objects that views ask their questions through; carries no state and no
// virtual operations, so it changes neither the size nor the table of its derived classes.

namespace application::dm {

class DO_Shortcuts {};

} // namespace application::dm
