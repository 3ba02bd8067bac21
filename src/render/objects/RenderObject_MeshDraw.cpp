// Drawing an agent's mesh for one pass of its scene's render list.
#include "render/objects/RenderObject_Mesh.h"

void RenderObject_Mesh::Render(int) {}

void RenderObject_Mesh::UploadPalette(D3DMesh&, int, SkeletonInstance*&, bool&) {}
