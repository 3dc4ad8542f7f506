#pragma once

// The fonts the forms and reports name, mapped once to the fonts installed here.
namespace plat {
void installFontSubstitutions();
}
