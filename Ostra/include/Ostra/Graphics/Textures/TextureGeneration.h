// A count of the times any texture's pixels or sampling may have changed under
// its GL name since the process started: an image uploaded, settings applied,
// a name deleted (GL may hand the same number out again with other pixels).
// Whoever keeps a picture drawn from textures, known by their names, compares
// the count to tell whether that picture still holds. Main (GL) thread only.
#pragma once

namespace Ostra {

void noteTextureContentChanged();
unsigned long textureContentGeneration();

}  // namespace Ostra
