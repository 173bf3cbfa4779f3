# SDL_image 1.2 comes without a CMake package and CMake's FindSDL_image defines no target, so
# this gives what it found the target that loamwick's libraries link. Both the build and the
# installed package use it, after find_package(SDL_image).
if(SDL_IMAGE_FOUND AND NOT TARGET loamwick::SDL_image)
  add_library(loamwick::SDL_image INTERFACE IMPORTED)
  set_target_properties(loamwick::SDL_image PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${SDL_IMAGE_INCLUDE_DIRS}"
    INTERFACE_LINK_LIBRARIES "${SDL_IMAGE_LIBRARIES}")
endif()
