#pragma once
// What reflection asks of the remote-object layer, answered from the calling thread's
// serialization context: the object whose call runs and the live object a reference names
// among the siblings of the object whose call is being read. Installed once, on the first construction of a remotable object; lives
// for the process.

namespace sl {

void installExternizableObjectHooks();

} // namespace sl
