#pragma once

/** The frame-rate table: the `fps` setting, compared for exact equality, mapped to each output's code.
    23.976 is labelled as 24 is, on every output. Rates other than those five get 3 for MIDI timecode
    but 0 for Art-Net: each output uses its own column. Plain functions of the rate, called on every
    thread (the audio and receiver threads' too): no lock, no allocation. */

/** True for the rates the timecode outputs count in: 23.976, 24, 25, 29.97 and 30, compared exactly.
    Settings refuse any other rate, so the engine, the displays and the outputs never see one. */
bool isTimecodeFrameRate (double fps);

/** MIDI timecode rate code: 24 and 23.976 (24 labels a second) → 0, 25 → 1, 29.97 → 2, 30 and any other rate → 3. */
int mtcRateCode (double fps);

/** Art-Net ArtTimeCode Type: 24 → 0, 25 → 1, 29.97 → 2, 30 → 3, any other rate → 0. */
int artnetTimecodeType (double fps);

/** libltc TV standard (enum LTC_TV_STANDARD): 24 and 23.976 → film 24 (3), 25 → 625/50 (1), any other rate → 525/60 (0). */
int ltcTvStandard (double fps);

/** True for 29.97, the one rate labelled as SMPTE drop-frame timecode. */
bool isDropFrameRate (double fps);

/** How many frame labels make up one second of timecode: the rate rounded to a whole number (23.976
    counts 24, 29.97 counts 30). 0 when the rate makes no timecode: below 1, not finite, or too high for
    a frame number to fit its byte. */
int labelsPerSecond (double fps);
