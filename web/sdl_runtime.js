// SDL's Web Audio output calls these parts of emscripten's runtime (emscripten's own SDL port
// would bring them in); a library function that needs them, always included, does.
mergeInto(LibraryManager.library, {
  ft_sdl_runtime__deps: ["$autoResumeAudioContext", "$dynCall"],
  ft_sdl_runtime: function() {},
});
