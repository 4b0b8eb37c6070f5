ToonMaterial material;
material.diffuseColor = diffuseColor.rgb;
