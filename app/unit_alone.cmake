# App sources that the sanitizer build compiles by themselves, although they
# have no file-local macro, static or using-directive: one of their
# file-local names is also used elsewhere in a way a rename does not simply
# mend (an enum or operator another source also has, an overload set of a
# name a header declares), and two such sources in one unit either fail to
# compile (redefinition) or, worse, quietly call each other's helper (an
# overload that matches better). A source whose helpers get names of their
# own can leave this list; scripts/check-units and scripts/check-unit-symbols
# show whether it may.
set(APP_UNIT_ALONE_NAMED
  core/storage/preference_value.cpp
  features/player/data/mpv_audio_player_backend.cpp
  features/player/presentation/ribbon_spectrum_item.cpp
  features/preferences/domain/preference_fields.cpp
  l10n/text_catalog.cpp
)
