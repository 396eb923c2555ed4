/*
 * Copies shared settings into the groups that read them, overwriting what the groups held; later
 * changes to the sources are not followed.
 */
#include "core/settings.h"

void HandOutSharedSettings(Settings& s) {
    s.transform.Verbosity = s.align.Verbosity = s.palette.Verbosity = s.dither.Verbosity = s.Verbosity;
    s.input.UseYUV = s.pixels.UseYUV = s.palette.UseYUV = s.colorDiff.UseYUV = s.UseYUV;
    s.output.GifMode = s.palette.GifMode = s.GifMode;
    s.pixels.AutoAlign = s.align.AutoAlign;
    s.output.TemporalDitherLength = s.dither.TemporalDitherLength;
}
