# The sample payload's stand-ins for Bramble's release files: "file name|size in bytes".
# Bramble.exe and BmSvr.exe are real small programs (built here), and PackVer.dat is the committed
# package version, so they are not in this list. The help file keeps its own odd length, so the
# package shows that it stores every file byte for byte.
set(BRAMBLE_SAMPLE_PLACEHOLDERS
  "Quarnel.dll|425984"
  "Hushgate.exe|20480"
  "Lintwick.exe|20480"
  "Corvane.exe|118784"
  "Pellory.exe|802816"
  "Saltmere.exe|655360"
  "TsFetch.exe|339968"
  "Dunmarrow.exe|61440"
  "Bramble Veil.scr|159744"
  "Kestrune.ocx|81920"
  "Wyndle.ocx|106496"
  "Bramble.hlp|1016266")
