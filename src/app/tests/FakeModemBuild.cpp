// The scripted modem on a pseudo-terminal that the component's own tests use,
// built into this layer's test support as well, so the window can be driven
// through the real AT driver.
#include "../../telvrax/tests/FakeModem.cpp"
