// One call registers the presentation components: music and clicks, the underwater view and
// its water surface, animated projectors, fish and mouse look.
#pragma once

namespace presentation {

void registerComponents();

}  // namespace presentation
