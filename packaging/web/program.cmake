# The web page's two programs (emscripten), included by the top CMakeLists.txt:
#   demo        demo.js + demo.wasm: the show, with the page's hooks (player/PageHooksWeb.cpp)
#   make_music  make_music.js + make_music.wasm: the synthesizer, run by the page in a worker
# packaging/web/release.sh builds them against the stack it built and puts them in the page.
#
# The show keeps its frame loop: ASYNCIFY lets SDL_Delay and the wait for the next animation
# frame (platform/FramePaceWeb.cpp) hand the page's thread back to the browser and resume.
# Each is a factory (MODULARIZE): the page makes a fresh instance for every play.
target_sources(demo PRIVATE ${PROJECT_SOURCE_DIR}/player/PageHooksWeb.cpp)
set_target_properties(demo make_music PROPERTIES SUFFIX ".js")
target_link_options(demo PRIVATE
  -sASYNCIFY -sASYNCIFY_STACK_SIZE=65536 -sASYNCIFY_IMPORTS=waitForAnimationFrame
  -sMODULARIZE -sEXPORT_NAME=BrightWobbleZoo -sENVIRONMENT=web
  -sEXIT_RUNTIME -sALLOW_MEMORY_GROWTH -sINITIAL_MEMORY=33554432
  -sEXPORTED_FUNCTIONS=_main,_malloc,_bwz_escape,_bwz_look
  -sEXPORTED_RUNTIME_METHODS=FS,ccall,lengthBytesUTF8,stringToUTF8,addRunDependency,removeRunDependency
  # What SDL 2's JavaScript calls (its sound); a file, as CMake would mangle the $ names.
  -sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${PROJECT_SOURCE_DIR}/packaging/web/library-functions.json)
target_link_options(make_music PRIVATE
  -sMODULARIZE -sEXPORT_NAME=MakeMusic -sENVIRONMENT=worker
  -sINVOKE_RUN=0 -sALLOW_MEMORY_GROWTH -sINITIAL_MEMORY=67108864
  -sEXPORTED_RUNTIME_METHODS=FS,callMain)
