"""pyproj side of the benchmark: pandas reads the `lat,lon,id` CSV, rows
whose latitude or longitude is not a number are dropped, pyproj transforms
EPSG:4326 (lat, lon) to EPSG:28992 (x, y) in one vectorised call, and
pandas writes "x,y,id" with six decimals.

Usage: python3 pyproj_convert.py INPUT OUTPUT   (Debian's python3-pyproj, python3-pandas)
"""
import sys

import pandas as pd
from pyproj import Transformer


def main():
    source, target = sys.argv[1], sys.argv[2]
    table = pd.read_csv(source, header=None, names=["lat", "lon", "id"], usecols=[0, 1, 2],
                        on_bad_lines="skip", skip_blank_lines=True, engine="c")
    lat = pd.to_numeric(table["lat"], errors="coerce")
    lon = pd.to_numeric(table["lon"], errors="coerce")
    keep = lat.notna() & lon.notna()
    ident = pd.to_numeric(table["id"][keep], errors="coerce").fillna(0).astype("int64")
    transformer = Transformer.from_crs("EPSG:4326", "EPSG:28992")
    x, y = transformer.transform(lat[keep].to_numpy(), lon[keep].to_numpy())
    pd.DataFrame({"x": x, "y": y, "id": ident.to_numpy()}).to_csv(
        target, header=False, index=False, float_format="%.6f")


if __name__ == "__main__":
    main()
