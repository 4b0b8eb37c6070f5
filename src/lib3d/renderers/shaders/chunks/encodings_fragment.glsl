gl_FragColor = linearToOutputTexel( gl_FragColor );
