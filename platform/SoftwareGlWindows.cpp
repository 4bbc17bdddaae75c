#include "platform/SoftwareGl.h"

// Windows' GL and Direct3D drivers settle on their renderer without probing aloud, and SDL's
// renderer there draws through Direct3D: nothing to ask for.
void preferSoftwareGlWithoutGpu() {}
