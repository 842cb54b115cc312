# FJORD: where it lies on the earth; the origin is scenery point (0, 0)
reference-latitude 58.955
origin 5.95 58.8255
start 16 18
